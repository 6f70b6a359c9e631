export type CloudRoute = "profile" | "rephrase" | "detect" | "translate";

export interface ScriptedReply {
  status?: number;
  /** The reason phrase of the status line; "" sends none. */
  reason?: string;
  /** A string is sent as is, anything else as its JSON text. */
  body?: unknown;
  delay?: number;
  until?: Promise<unknown>;
  /** Drop the connection instead of answering. */
  destroy?: boolean;
  /** A body that never ends: the start of a JSON text, then letters for as long as it is read. */
  endless?: boolean;
  headers?: Record<string, string>;
}

export interface RecordedRequest {
  route: CloudRoute | undefined;
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  rawHeaders: string[];
  body: string;
  origin: string | undefined;
  /** The client closed the connection before the reply was sent. */
  cancelled: boolean;
}

export interface CloudService {
  port: number;
  origin: string;
  script(route: CloudRoute, ...replies: ScriptedReply[]): void;
  requests(route?: CloudRoute): RecordedRequest[];
  allRequests(): RecordedRequest[];
  reset(): void;
  close(): Promise<void>;
}

export const routes: Record<CloudRoute, { method: string; path: string }>;

export function startCloudService(options?: {
  keys?: Record<string, { name: string; avatar_url: string }>;
  allowOrigin?: (origin: string) => boolean;
  /** 0 (the default) takes a free port. */
  port?: number;
}): Promise<CloudService>;

export function builtServicePort(variable: string): number | undefined;

export function refusedOrigin(): Promise<string>;
