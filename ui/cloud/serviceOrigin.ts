// Validation of the two service origins the page is built with. Shared by the page (checked again
// when it loads) and by the Vite config (a bad value fails the build before anything ships).

/** The maker's web service: rephrasing, detection, the profile, the key and legal pages. */
export const WEB_SERVICE_VARIABLE = "VITE_VORNTEXT_WEB_SERVICE";
/** The hosted translation endpoint. */
export const TRANSLATION_SERVICE_VARIABLE = "VITE_VORNTEXT_TRANSLATION_SERVICE";

// No cloud service ships with the program. The reserved ".invalid" names never resolve, so a build
// made without the settings shows the network-error texts instead of sending anyone's text or key
// to a host nobody chose.
export const DEFAULT_WEB_SERVICE = "https://cloud.derodiv.invalid";
export const DEFAULT_TRANSLATION_SERVICE = "https://translate.derodiv.invalid";

function isLoopbackHost(hostname: string): boolean {
  if (hostname === "localhost" || hostname === "[::1]") return true;
  return /^127(\.\d{1,3}){3}$/.test(hostname);
}

/**
 * Returns the origin (scheme, host and port, no trailing slash) that `value` names, or `fallback`
 * when the value is unset or empty. Throws an Error naming `variable` when the value is not an
 * https origin, or an http origin on a loopback host (used by the tests' local service double).
 */
export function serviceOrigin(
  variable: string,
  value: string | undefined,
  fallback: string,
): string {
  const text = (value ?? "").trim();
  if (text === "") return fallback;
  const refuse = (why: string): never => {
    throw new Error(`${variable}=${JSON.stringify(text)} is not usable: ${why}`);
  };
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return refuse("it is not an absolute URL");
  }
  if (url.protocol === "http:") {
    if (!isLoopbackHost(url.hostname)) {
      refuse("plain http is accepted only for a loopback host (127.0.0.1, ::1, localhost)");
    }
  } else if (url.protocol !== "https:") {
    refuse("it must be an https origin");
  }
  if (url.username !== "" || url.password !== "") refuse("it must not carry a user or password");
  if (url.pathname !== "/" || url.search !== "" || url.hash !== "" || /[?#]/.test(text)) {
    refuse("it must be an origin only, without a path, query or fragment");
  }
  return url.origin;
}
