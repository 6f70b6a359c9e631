import { MAX_TEXT_BYTES } from "../workspace/textLimit";

/**
 * How long one cloud request may take, from sending to the reply's last byte. The services
 * answer a text within seconds; a request still waiting after this long is not coming back, and
 * until it ends the output shows the waiting text and Copy & Hide stays off.
 */
export const CLOUD_TIME_LIMIT_MS = 30_000;

/**
 * The most of a reply body that is read. A reply carries at most one text of the workspace's
 * limit, and JSON writes a character outside ASCII as a six-byte escape (three bytes of escape for
 * each UTF-8 byte at worst for letters and emoji), plus room for the other fields. Anything longer
 * is refused while it streams in, before it is parsed or shown.
 */
export const MAX_REPLY_BYTES = 3 * MAX_TEXT_BYTES + 64 * 1024;

export type CloudReply =
  /** A status from 200 to 299, with the whole body as text. */
  | { kind: "success"; text: string }
  | { kind: "status"; status: number; statusText: string }
  /** The body is longer than `MAX_REPLY_BYTES`; it was not read to its end. */
  | { kind: "tooLarge" }
  /** No answer: a network failure, a refused connection, the time limit, or `signal` aborted. */
  | { kind: "none" };

async function readCapped(response: Response): Promise<string | undefined> {
  const declared = Number(response.headers.get("Content-Length") ?? "");
  if (declared > MAX_REPLY_BYTES) {
    await response.body?.cancel().catch(() => undefined);
    return undefined;
  }
  if (!response.body) return "";
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > MAX_REPLY_BYTES) {
      await reader.cancel().catch(() => undefined);
      return undefined;
    }
    chunks.push(value);
  }
  const whole = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(whole);
}

/**
 * One request to a cloud service within the time limit and the reply size limit; its failures
 * are values. A body of a status outside 200 to 299 is not read.
 */
export async function requestCloud(
  url: string,
  init: { method: string; headers: Record<string, string>; body?: string },
  signal?: AbortSignal,
): Promise<CloudReply> {
  const ending = new AbortController();
  const timer = setTimeout(() => ending.abort(), CLOUD_TIME_LIMIT_MS);
  const cancel = () => ending.abort();
  if (signal?.aborted) ending.abort();
  signal?.addEventListener("abort", cancel);
  try {
    const response = await fetch(url, { ...init, signal: ending.signal });
    if (response.status < 200 || response.status > 299) {
      await response.body?.cancel().catch(() => undefined);
      return { kind: "status", status: response.status, statusText: response.statusText };
    }
    const text = await readCapped(response);
    return text === undefined ? { kind: "tooLarge" } : { kind: "success", text };
  } catch {
    return { kind: "none" };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", cancel);
  }
}
