// The page's side of the command bridge. This module is the only code of the page that knows
// the wire format:
//   page -> host: one JSON text {cmd, args, headers?, body?}. In the program the host's message
//                 handler lives in an isolated script world of the top frame, which no subframe
//                 can reach; a relay script there takes "vorntext:invoke" events on the document
//                 (detail "<id>:<message text>", taken = default prevented) and answers with
//                 "vorntext:answer" events (detail "1<id>:<JSON text>" or "0<id>:<error text>").
//                 Where a handler "vorntext" is visible to the page itself (a test's fake host),
//                 the message is posted to it directly: its promise resolves with the JSON text
//                 or rejects with an Error whose message is the error text.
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
const INVOKE_EVENT = "vorntext:invoke";
const ANSWER_EVENT = "vorntext:answer";
const NO_HOST = "The VornText host is not available";

interface PendingCall {
  resolve: (text: string) => void;
  reject: (error: string) => void;
}

// Other page scripts use the same events: a random prefix keeps our ids apart from theirs.
const callPrefix = `${Math.random().toString(36).slice(2)}.`;
let nextCallId = 1;
const pendingCalls = new Map<string, PendingCall>();

function receiveAnswer(event: Event): void {
  const detail: unknown = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "string") return;
  const colon = detail.indexOf(":");
  if (colon < 0) return;
  const id = detail.slice(1, colon);
  const call = pendingCalls.get(id);
  if (!call) return;
  pendingCalls.delete(id);
  const text = detail.slice(colon + 1);
  if (detail.startsWith("1")) call.resolve(text);
  else call.reject(text);
}

function relay(message: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const id = `${callPrefix}${nextCallId++}`;
    pendingCalls.set(id, { resolve, reject });
    const event = new CustomEvent(INVOKE_EVENT, { detail: `${id}:${message}`, cancelable: true });
    const taken = !document.dispatchEvent(event);
    if (!taken) {
      pendingCalls.delete(id);
      reject(NO_HOST);
    }
  });
}

async function post(message: string): Promise<unknown> {
  const direct =
    typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.[HANDLER_NAME];
  if (direct) {
    try {
      return await direct.postMessage(message);
    } catch (error) {
      throw error instanceof Error ? error.message : String(error);
    }
  }
  if (typeof document === "undefined") throw NO_HOST;
  return relay(message);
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

if (typeof document !== "undefined") {
  document.addEventListener(ANSWER_EVENT, receiveAnswer);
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
  // The host's answer to a failed command is its error text; callers receive that text.
  const reply = await post(JSON.stringify(message));
  if (typeof reply !== "string" || reply === "") return undefined as T;
  return JSON.parse(reply) as T;
}
