// @vitest-environment jsdom
// The invoke function that the host's platform services embed in their page scripts (kept as
// text in the host's bridge header), run as a page script would run it.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";

type PageInvoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

const header = readFileSync(path.join(process.cwd(), "src", "runtime", "bridge.h"), "utf8");
const source = /PAGE_INVOKE_FUNCTION_JS = R"js\(([\s\S]*?)\)js";/.exec(header)?.[1] ?? "";

function makeInvoke(): PageInvoke {
  return new Function(`return ${source};`)() as PageInvoke;
}

let removeRelay: (() => void) | undefined;
afterEach(() => removeRelay?.());

function installRelay(answer: (message: { cmd: string }) => string): string[] {
  const seen: string[] = [];
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<string>).detail;
    const colon = detail.indexOf(":");
    const id = detail.slice(0, colon);
    const message = JSON.parse(detail.slice(colon + 1)) as { cmd: string };
    seen.push(message.cmd);
    event.preventDefault();
    queueMicrotask(() =>
      document.dispatchEvent(
        new CustomEvent("vorntext:answer", {
          detail: `${answer(message)[0]}${id}:${answer(message).slice(1)}`,
        }),
      ),
    );
  };
  document.addEventListener("vorntext:invoke", listener);
  removeRelay = () => document.removeEventListener("vorntext:invoke", listener);
  return seen;
}

describe("the page scripts' invoke function", () => {
  it("is found in the header", () => {
    expect(source).toContain("vorntext:invoke");
  });

  it("resolves with the parsed value and rejects with the error text", async () => {
    installRelay((message) => (message.cmd === "good" ? '1{"a":[1]}' : "0Command bad not found"));
    const invoke = makeInvoke();
    await expect(invoke("good")).resolves.toEqual({ a: [1] });
    await expect(invoke("bad")).rejects.toBe("Command bad not found");
  });

  it("keeps two page scripts' calls apart", async () => {
    installRelay((message) => `1"${message.cmd}"`);
    const first = makeInvoke();
    const second = makeInvoke();
    await expect(Promise.all([first("a"), second("b"), first("c")])).resolves.toEqual([
      "a",
      "b",
      "c",
    ]);
  });

  it("waits for a relay that arrives after the call, within the same start-up", async () => {
    const invoke = makeInvoke();
    const answer = invoke("early");
    const seen = installRelay(() => "1null");
    await expect(answer).resolves.toBeNull();
    expect(seen).toEqual(["early"]);
  });

  it("rejects when no host ever takes the call", async () => {
    await expect(makeInvoke()("alone")).rejects.toBe("The VornText host is not available");
  });
});
