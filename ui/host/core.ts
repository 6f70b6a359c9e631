// The page's side of the command bridge. This module is the only code of the page that knows
// the wire format:
//   page -> host: one JSON text {cmd, args, headers?, body?} posted to the "vorntext" message
//                 handler; the returned promise resolves with the JSON text of the answer or
//                 rejects (invoke() rethrows the host's error text itself, a string).
//   host -> page: channel messages, delivered in order through the one global delivery
//                 function below, as (channel id, JSON text of the payload).
// A Channel passed as an argument travels as the text "__CHANNEL__:<id>".

export type InvokeArgs = Record<string, unknown>;

export interface InvokeOptions {
  headers?: Record<string, string>;
  /** Raw body for commands that take one; travels as the base64 of its UTF-8 bytes. */
  body?: string | Uint8Array;
}

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __VORNTEXT_DELIVER__?: (channelId: number, payload: string) => void;
  }
}

const HANDLER_NAME = "vorntext";
const CHANNEL_PREFIX = "__CHANNEL__:";

function handler(): MessageHandler {
  const found = window.webkit?.messageHandlers?.[HANDLER_NAME];
  if (!found) {
    throw new Error("The VornText host is not available");
  }
  return found;
}

function toBase64(body: string | Uint8Array): string {
  const bytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.id = nextChannelId++;
    this.onmessage = onmessage ?? (() => undefined);
    channels.set(this.id, this as Channel<unknown>);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }

  close(): void {
    channels.delete(this.id);
  }
}

let nextChannelId = 1;
const channels = new Map<number, Channel<unknown>>();

function deliver(channelId: number, payload: string): void {
  const channel = channels.get(channelId);
  if (!channel) return;
  let message: unknown;
  try {
    message = JSON.parse(payload);
  } catch {
    return;
  }
  channel.onmessage(message);
}

if (typeof window !== "undefined") {
  Object.defineProperty(window, "__VORNTEXT_DELIVER__", {
    value: deliver,
    writable: false,
    configurable: false,
  });
}

export async function invoke<T = unknown>(
  cmd: string,
  args: InvokeArgs = {},
  options?: InvokeOptions,
): Promise<T> {
  const message: Record<string, unknown> = { cmd, args };
  if (options?.headers) message.headers = options.headers;
  if (options?.body !== undefined) message.body = toBase64(options.body);
  let reply: unknown;
  try {
    reply = await handler().postMessage(JSON.stringify(message));
  } catch (error) {
    // The host's answer to a failed command is its error text; callers receive that text.
    throw error instanceof Error ? error.message : String(error);
  }
  if (typeof reply !== "string" || reply === "") return undefined as T;
  return JSON.parse(reply) as T;
}
