// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import texts from "../../tests/fixtures/texts.json";

const host = vi.hoisted(() => ({
  answers: new Map<string, () => unknown>(),
}));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string) => host.answers.get(cmd)?.(),
}));

// A local tool that fails on one input, so that the pipeline's own failure text shows.
const FAILING_INPUT = "fails";

vi.mock("./pipelineTools", async (importOriginal) => {
  const { pipelineTools } = await importOriginal<typeof import("./pipelineTools")>();
  return {
    pipelineTools: {
      ...pipelineTools,
      runLocalTool: (toolId: string, text: string) => {
        if (text === FAILING_INPUT) throw new Error("the tool failed");
        return `${toolId}:${text}`;
      },
    },
  };
});

import WorkspaceApp from "./WorkspaceApp";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  host.answers.clear();
  host.answers.set("get_secure_key", () => {
    throw "No matching entry found in secure storage";
  });
  host.answers.set("plugin:clipboard-manager|read_text", () => {
    throw "The clipboard holds no text";
  });
  host.answers.set("plugin:fs|read_dir", () => []);
  localStorage.clear();
  // Cloud requests never answer here: the output keeps the text shown while one is pending.
  vi.stubGlobal(
    "fetch",
    vi.fn(() => new Promise(() => undefined)),
  );
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const click = async (element: Element) => {
  fireEvent.click(element);
  await flush(100);
};
const buttonNamed = (name: string) => screen.getByRole("button", { name });
const input = () => screen.getByRole("textbox", { name: "Original Text" });

async function openMainView() {
  localStorage.setItem("vorntext_onboarded", "true");
  render(<WorkspaceApp />);
  await flush(100);
}

async function typeAndRun(text: string) {
  fireEvent.change(input(), { target: { value: text } });
  await flush(100);
}

async function openPreferences(tab: string) {
  await openMainView();
  await click(document.querySelector("button[title='Preferences']") as Element);
  await click(buttonNamed(tab));
}

async function runCloudTool(label: string | null) {
  await openMainView();
  fireEvent.click(screen.getByRole("checkbox", { name: /Cloud Mode/ }));
  if (label !== null) {
    fireEvent.click(document.querySelector(".custom-dropdown-selected") as Element);
    fireEvent.click(screen.getByRole("option", { name: new RegExp(label) }));
  }
  fireEvent.change(input(), { target: { value: "text" } });
  await flush(1000);
}

async function openOnboarding(step: number) {
  render(<WorkspaceApp />);
  await flush(100);
  for (let next = 0; next < step; next += 1) await click(buttonNamed("Next"));
}

// How to reach each view the fixture names.
const views: Record<string, () => Promise<void>> = {
  "main view": openMainView,
  "main view while a file is dragged over it": async () => {
    await openMainView();
    fireEvent.dragOver(document.querySelector(".app-wrapper") as Element);
    await flush();
  },
  "main view after a local tool failed": async () => {
    await openMainView();
    await typeAndRun(FAILING_INPUT);
  },
  "main view with AI Rephraser and no key": () => runCloudTool(null),
  "main view while AI Rephraser waits for its reply": async () => {
    host.answers.set("get_secure_key", () => "dv_live_stored");
    await runCloudTool(null);
  },
  "main view while Neural AI Detector waits for its reply": () =>
    runCloudTool("Neural AI Detector"),
  "main view while Universal Translator waits for its reply": () =>
    runCloudTool("Universal Translator"),
  "main view after Copy": async () => {
    await openMainView();
    await typeAndRun("text");
    await click(buttonNamed("Copy"));
  },
  "main view after Copy & Hide": async () => {
    await openMainView();
    await typeAndRun("text");
    await click(buttonNamed("Copy & Hide"));
  },
  "onboarding step 0": () => openOnboarding(0),
  "onboarding step 1": () => openOnboarding(1),
  "onboarding step 2": () => openOnboarding(2),
  "onboarding step 3": () => openOnboarding(3),
  "preferences, tab General": () => openPreferences("General"),
  "preferences, tab Shortcuts": () => openPreferences("Shortcuts"),
  "preferences, tab Files, while listing": async () => {
    host.answers.set("plugin:fs|read_dir", () => new Promise(() => undefined));
    await openPreferences("Files");
  },
  "preferences, tab Files, empty folder": () => openPreferences("Files"),
};

type Part = string | { bold: string } | { key: string };
interface Shown {
  as: string;
  text?: string;
  parts?: Part[];
  keys?: string[];
}

const all = (selector: string) => [...document.body.querySelectorAll(selector)];
const withText = (selector: string, text: string) =>
  all(selector).filter((element) => element.textContent === text);
const partText = (part: Part) =>
  typeof part === "string" ? part : "bold" in part ? part.bold : part.key;

/** Why the text is not shown as the fixture says, or null when it is. */
function missing(shown: Shown): string | null {
  const text = shown.text ?? (shown.parts ?? []).map(partText).join("");
  let found: Element[];
  switch (shown.as) {
    case "text":
      found = withText("*", text);
      break;
    case "button":
    case "h1":
    case "h2":
    case "h3":
    case "h4":
    case "p":
      found = withText(shown.as, text);
      break;
    case "placeholder":
      found = all("[placeholder]").filter((e) => e.getAttribute("placeholder") === text);
      break;
    case "tooltip":
      found = all("[title]").filter((e) => e.getAttribute("title") === text);
      break;
    case "alt":
      found = all("img").filter((e) => e.getAttribute("alt") === text);
      break;
    case "value":
      found = all("input, textarea").filter((e) => (e as HTMLInputElement).value === text);
      break;
    case "output":
      found = all("textarea[aria-label='Formatted Output']").filter(
        (e) => (e as HTMLTextAreaElement).value === text,
      );
      break;
    case "toast":
      found = withText(".toast-notification.visible", text);
      break;
    case "keys":
      found = withText("h4", text).filter((heading) => {
        const caps = heading.closest(".settings-item")?.querySelectorAll("kbd") ?? [];
        return (
          JSON.stringify([...caps].map((cap) => cap.textContent)) === JSON.stringify(shown.keys)
        );
      });
      break;
    default:
      return `unknown kind ${shown.as}`;
  }
  // Bold words and key caps stand inside the text they belong to.
  const marked = (shown.parts ?? []).filter((part) => typeof part !== "string");
  found = found.filter((element) =>
    marked.every((part) =>
      "bold" in part
        ? [...element.querySelectorAll("strong, b")].some((e) => e.textContent === part.bold)
        : [...element.querySelectorAll("kbd")].some((e) => e.textContent === part.key),
    ),
  );
  return found.length > 0 ? null : `${shown.as} ${JSON.stringify(shown.parts ?? text)}`;
}

describe("the texts a user reads", () => {
  it.each(texts.views)("$view", async ({ view, texts: shown }) => {
    const open = views[view];
    expect(open, `a way to open "${view}"`).toBeDefined();
    await open();
    expect(shown.map((entry: Shown) => missing(entry)).filter((why) => why !== null)).toEqual([]);
  });
});
