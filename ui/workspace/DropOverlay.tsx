export default function DropOverlay() {
  return (
    <div
      style={{
        position: "fixed",
        inset: 16,
        zIndex: 9999,
        background: "rgba(168, 85, 247, 0.2)",
        backdropFilter: "blur(8px)",
        WebkitBackdropFilter: "blur(8px)",
        border: "4px dashed #a855f7",
        borderRadius: 16,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        // The drag stays over the view beneath, which takes the drop.
        pointerEvents: "none",
      }}
    >
      <div style={{ fontSize: "4rem", animation: "fadeInDown 0.5s" }}>{"\u{1F4E5}"}</div>
      <h2 style={{ color: "white", fontSize: "2rem", animation: "fadeInUp 0.5s" }}>
        Drop File to Load
      </h2>
    </div>
  );
}
