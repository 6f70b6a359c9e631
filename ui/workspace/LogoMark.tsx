// The product's mark: a "V" beside three lines of text, filled with the heading's accent gradient.
export default function LogoMark() {
  return (
    <svg
      width={60}
      height={28}
      viewBox="0 0 60 28"
      fill="none"
      strokeLinecap="round"
      strokeLinejoin="round"
      style={{ marginRight: 10 }}
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id="vorntext-logo-accent" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#a855f7" />
          <stop offset="1" stopColor="#d946ef" />
        </linearGradient>
      </defs>
      <g stroke="url(#vorntext-logo-accent)">
        <path d="M3 5l9.5 18L22 5" strokeWidth={4} />
        <path d="M30 7h26M30 14h19M30 21h23" strokeWidth={3} />
      </g>
    </svg>
  );
}
