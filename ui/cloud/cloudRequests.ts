import { fitsWorkspace } from "../workspace/textLimit";
import { requestCloud } from "./cloudReply";
import { translationServiceBase, webServiceBase } from "./settings";

/** Target languages the translation endpoint is asked for; any other choice goes to the first. */
export const acceptedTargetLanguages: readonly string[] = [
  "spa_Latn",
  "fra_Latn",
  "deu_Latn",
  "ita_Latn",
  "zho_Hans",
];

const fallbackTargetLanguage = "spa_Latn";
const sourceLanguage = "eng_Latn";

export const cloudTexts = {
  rephraseDone: "Text rephrased successfully.",
  unauthorized: "\u26A0\uFE0F Unauthorized: Your API Key is invalid or has been revoked.",
  cloudError: "\u26A0\uFE0F Cloud Error: ",
  rephraseNetwork:
    "\u26A0\uFE0F Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.",
  detectFailed: "\u26A0\uFE0F Neural analysis failed.",
  detectNetwork: "\u26A0\uFE0F Network Error.",
  translationError: "Translation error.",
  translateUnavailable: "\u26A0\uFE0F Translation Engine unavailable.",
  translateNetwork: "\u26A0\uFE0F Network Error connecting to translation engine.",
  replyTooLarge: "\u26A0\uFE0F Reply too large: VornText works on texts up to 512 KB.",
} as const;

/**
 * What a request gives the output: its text, and whether that text tells of a failure (the
 * request's own error texts, or an error the service reported) rather than a result.
 */
export interface CloudOutcome {
  text: string;
  failed: boolean;
}

const result = (text: string): CloudOutcome => ({ text, failed: false });
const failure = (text: string): CloudOutcome => ({ text, failed: true });

// A text the service sent is shown only if the workspace could hold it as its input.
function shownResult(text: string): CloudOutcome {
  return fitsWorkspace(text) ? result(text) : failure(cloudTexts.replyTooLarge);
}

type Reply =
  | { kind: "answer"; body: Record<string, unknown> }
  | { kind: "status"; status: number; statusText: string }
  | { kind: "tooLarge" }
  | { kind: "none" };

// One request, its failures folded into values: no answer at all (network, refused connection,
// a failed cross-origin check, the time limit) and a success body that is not JSON, or is JSON
// null, are the same "none" to every caller. A JSON body that is not an object simply has none
// of the fields. A request whose signal is aborted (its run was superseded) ends as "none" too;
// nobody shows it.
async function send(
  url: string,
  headers: Record<string, string>,
  body: string,
  signal: AbortSignal | undefined,
): Promise<Reply> {
  const reply = await requestCloud(url, { method: "POST", headers, body }, signal);
  if (reply.kind !== "success") return reply;
  let parsed: unknown;
  try {
    parsed = JSON.parse(reply.text);
  } catch {
    return { kind: "none" };
  }
  if (parsed === null) return { kind: "none" };
  const fields = typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  return { kind: "answer", body: fields };
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

// JavaScript prints very small and very large numbers in exponent form (0.0000001 becomes
// "1e-7"); the card shows every number with its digits written out.
function plainDecimal(value: number): string {
  const printed = String(value);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(printed);
  if (!match) return printed;
  const [, sign, lead, rest = "", exponentText] = match;
  const digits = lead + rest;
  const point = 1 + Number(exponentText);
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + "0".repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

function shownNumber(value: unknown): string {
  if (value === undefined || value === null) return "";
  return typeof value === "number" ? plainDecimal(value) : String(value);
}

/** Sends `text` to be rephrased in `style` with the user's key; resolves with what to show. */
export async function rephraseOutcome(
  text: string,
  style: string,
  apiKey: string,
  signal?: AbortSignal,
): Promise<CloudOutcome> {
  const reply = await send(
    `${webServiceBase}/api/vorntext/rephrase`,
    { "Content-Type": "application/json", Authorization: `Bearer ${apiKey}` },
    JSON.stringify({ text, type: style }),
    signal,
  );
  switch (reply.kind) {
    case "answer": {
      const text = nonEmptyText(reply.body.result) ?? nonEmptyText(reply.body.rephrased);
      return text === undefined ? result(cloudTexts.rephraseDone) : shownResult(text);
    }
    case "status":
      return failure(
        reply.status === 401 ? cloudTexts.unauthorized : cloudTexts.cloudError + reply.statusText,
      );
    case "tooLarge":
      return failure(cloudTexts.replyTooLarge);
    case "none":
      return failure(cloudTexts.rephraseNetwork);
  }
}

/** `rephraseOutcome`'s text. */
export async function rephraseText(
  text: string,
  style: string,
  apiKey: string,
  signal?: AbortSignal,
): Promise<string> {
  return (await rephraseOutcome(text, style, apiKey, signal)).text;
}

/** Asks how likely `text` is machine-written; resolves with what to show. */
export async function detectOutcome(text: string, signal?: AbortSignal): Promise<CloudOutcome> {
  const reply = await send(
    `${webServiceBase}/api/ai-detect`,
    { "Content-Type": "application/json" },
    JSON.stringify({ text }),
    signal,
  );
  switch (reply.kind) {
    case "answer": {
      const error = nonEmptyText(reply.body.error);
      if (error !== undefined) {
        const shown = shownResult(`\u26A0\uFE0F ${error}`);
        return failure(shown.text);
      }
      return shownResult(
        `\u{1F916} AI Probability: ${shownNumber(reply.body.aiProb)}%\n` +
          `\u{1F9D1} Human Probability: ${shownNumber(reply.body.humanProb)}%`,
      );
    }
    case "status":
      return failure(cloudTexts.detectFailed);
    case "tooLarge":
      return failure(cloudTexts.replyTooLarge);
    case "none":
      return failure(cloudTexts.detectNetwork);
  }
}

/** `detectOutcome`'s text. */
export async function detectAiText(text: string, signal?: AbortSignal): Promise<string> {
  return (await detectOutcome(text, signal)).text;
}

/** The language the endpoint is asked for when the user chose `modifier`. */
export function targetLanguage(modifier: string): string {
  return acceptedTargetLanguages.includes(modifier) ? modifier : fallbackTargetLanguage;
}

/** Translates English `text` into the language `modifier` names; resolves with what to show. */
export async function translateOutcome(
  text: string,
  modifier: string,
  signal?: AbortSignal,
): Promise<CloudOutcome> {
  const reply = await send(
    `${translationServiceBase}/translate`,
    { "Content-Type": "application/json" },
    JSON.stringify({ text, src_lang: sourceLanguage, tgt_lang: targetLanguage(modifier) }),
    signal,
  );
  switch (reply.kind) {
    case "answer": {
      const text = nonEmptyText(reply.body.translated);
      return text === undefined ? failure(cloudTexts.translationError) : shownResult(text);
    }
    case "status":
      return failure(cloudTexts.translateUnavailable);
    case "tooLarge":
      return failure(cloudTexts.replyTooLarge);
    case "none":
      return failure(cloudTexts.translateNetwork);
  }
}

/** `translateOutcome`'s text. */
export async function translateText(
  text: string,
  modifier: string,
  signal?: AbortSignal,
): Promise<string> {
  return (await translateOutcome(text, modifier, signal)).text;
}
