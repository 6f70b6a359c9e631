// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../host/core";

// A fake host: every command answers from `host.answers` (a function of the call), and each call
// is recorded. A thrown string is the host's error text, as the real bridge rejects.
const host = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  answer: (() => undefined) as (cmd: string, args: Record<string, unknown>) => unknown,
}));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ cmd, args });
    return host.answer(cmd, args);
  },
}));

import {
  createClipboardWatch,
  notifyDesktop,
  setLaunchOnStartup,
  setupSummonShortcut,
  type ShortcutEvent,
} from "./background";

const commands = () => host.calls.map((call) => call.cmd);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  host.calls.length = 0;
  host.answer = () => undefined;
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("summon hot-key registration", () => {
  // What the host answers to each registration ("ok" or an error text), and what follows.
  const cases: {
    name: string;
    unregister?: string;
    primary: string;
    fallback?: string;
    label: string | null;
    registered: string[];
    warn: string | null;
    error: string | null;
  }[] = [
    {
      name: "the primary key is free",
      primary: "ok",
      label: "Ctrl+Space",
      registered: ["CommandOrControl+Space"],
      warn: null,
      error: null,
    },
    {
      name: "the primary key is held elsewhere: counts as registered, no fallback",
      primary: "HotKey already registered: CommandOrControl+Space",
      label: "Ctrl+Space",
      registered: ["CommandOrControl+Space"],
      warn: null,
      error: null,
    },
    {
      name: "the primary key fails otherwise: the fallback is registered",
      primary: "the display refused the grab",
      fallback: "ok",
      label: "Ctrl+Shift+Space",
      registered: ["CommandOrControl+Space", "CommandOrControl+Shift+Space"],
      warn: "Ctrl+Space is taken, falling back to Ctrl+Shift+Space",
      error: null,
    },
    {
      name: "the fallback is held elsewhere: it counts as registered",
      primary: "the display refused the grab",
      fallback: "HotKey already registered: CommandOrControl+Shift+Space",
      label: "Ctrl+Shift+Space",
      registered: ["CommandOrControl+Space", "CommandOrControl+Shift+Space"],
      warn: "Ctrl+Space is taken, falling back to Ctrl+Shift+Space",
      error: null,
    },
    {
      name: "both keys fail: the label names no key",
      primary: "the display refused the grab",
      fallback: "the display refused the grab again",
      label: "",
      registered: ["CommandOrControl+Space", "CommandOrControl+Shift+Space"],
      warn: "Ctrl+Space is taken, falling back to Ctrl+Shift+Space",
      error: "Failed to register both primary and fallback shortcuts",
    },
    {
      name: "the unregister at start fails: nothing is registered, the label names no key",
      unregister: "the hot-key service is gone",
      primary: "ok",
      label: "",
      registered: [],
      warn: null,
      error: "Failed to setup shortcuts",
    },
  ];

  it.each(cases)("$name", async (c) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.answer = (cmd, args) => {
      if (cmd === "plugin:global-shortcut|unregister_all" && c.unregister) throw c.unregister;
      if (cmd !== "plugin:global-shortcut|register") return undefined;
      const [accelerator] = args.shortcuts as string[];
      const outcome = accelerator === "CommandOrControl+Space" ? c.primary : c.fallback;
      if (outcome !== "ok") throw outcome;
      return undefined;
    };
    const labels: string[] = [];
    setupSummonShortcut({
      setShortcutLabel: (l) => labels.push(l),
      setInputText: () => {},
      showToast: () => {},
    });
    await settle();

    const registered = host.calls
      .filter((call) => call.cmd === "plugin:global-shortcut|register")
      .map((call) => (call.args.shortcuts as string[]).join());
    expect(registered).toEqual(c.registered);
    expect(labels).toEqual(c.label === null ? [] : [c.label]);
    expect(warn.mock.calls.map((call) => call[0])).toEqual(c.warn ? [c.warn] : []);
    expect(error.mock.calls.map((call) => call[0])).toEqual(c.error ? [c.error] : []);
  });

  it("unregisters every key at clean-up; a failure there is logged with the error alone", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const cleanUp = setupSummonShortcut({
      setShortcutLabel: () => {},
      setInputText: () => {},
      showToast: () => {},
    });
    await settle();
    host.calls.length = 0;
    host.answer = () => {
      throw "no hot-key service";
    };
    cleanUp();
    await settle();
    expect(commands()).toEqual(["plugin:global-shortcut|unregister_all"]);
    expect(error.mock.calls).toEqual([["no hot-key service"]]);
  });
});

describe("summon press", () => {
  async function registeredChannel(clipboard: () => unknown) {
    const inputs: string[] = [];
    const toasts: string[] = [];
    host.answer = (cmd) => (cmd === "plugin:clipboard-manager|read_text" ? clipboard() : undefined);
    setupSummonShortcut({
      setShortcutLabel: () => {},
      setInputText: (t) => inputs.push(t),
      showToast: (t) => toasts.push(t),
    });
    await settle();
    const register = host.calls.find((call) => call.cmd === "plugin:global-shortcut|register");
    const channel = register?.args.handler as Channel<ShortcutEvent>;
    host.calls.length = 0;
    const press = async (state: string) => {
      channel.onmessage({ shortcut: "ctrl+space", id: 1, state: state as ShortcutEvent["state"] });
      await settle();
    };
    return { inputs, toasts, press };
  }

  it("shows and focuses the window, then replaces the input with the clipboard's text", async () => {
    const { inputs, press } = await registeredChannel(() => "from the clipboard");
    await press("Released");
    expect(commands()).toEqual([]);
    await press("Pressed");
    expect(host.calls).toEqual([
      { cmd: "plugin:window|show", args: { label: "main" } },
      { cmd: "plugin:window|set_focus", args: { label: "main" } },
      { cmd: "plugin:clipboard-manager|read_text", args: {} },
    ]);
    expect(inputs).toEqual(["from the clipboard"]);
  });

  it("with an image on the clipboard: window shown, input kept, console error", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { inputs, press } = await registeredChannel(() => {
      throw "The clipboard contents were not available in the requested format";
    });
    await press("Pressed");
    expect(commands()).toEqual([
      "plugin:window|show",
      "plugin:window|set_focus",
      "plugin:clipboard-manager|read_text",
    ]);
    expect(inputs).toEqual([]);
    expect(error.mock.calls).toEqual([
      [
        "Failed to read clipboard",
        "The clipboard contents were not available in the requested format",
      ],
    ]);
  });

  it("a clipboard text the host refuses as too large raises the workspace's toast, input kept", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { inputs, toasts, press } = await registeredChannel(() => {
      throw "Text too large: VornText works on texts up to 512 KB.";
    });
    await press("Pressed");
    expect(inputs).toEqual([]);
    expect(toasts).toEqual(["Text too large: VornText works on texts up to 512 KB."]);
    expect(error).not.toHaveBeenCalled();
  });

  it("an empty clipboard changes nothing; a failed show ends the press", async () => {
    const { inputs, press } = await registeredChannel(() => "");
    await press("Pressed");
    expect(inputs).toEqual([]);
    host.calls.length = 0;
    host.answer = (cmd) => {
      if (cmd === "plugin:window|show") throw "no window";
      return "text";
    };
    await press("Pressed");
    expect(commands()).toEqual(["plugin:window|show"]);
    expect(inputs).toEqual([]);
  });
});

describe("clipboard command watch", () => {
  // How the host answers the watch for a text it holds whole: the digest may be any text that
  // stands for the content, here the content itself.
  const startOf = (text: string) => ({
    start: text.trimStart(),
    cut: false,
    digest: text === "" ? "" : text,
  });

  // Each tick reads the next clipboard state; `null` stands for an image (the read fails).
  async function watch(states: (string | null)[]) {
    const notes: [string, string][] = [];
    const poll = createClipboardWatch((title, body) => notes.push([title, body]));
    for (const state of states) {
      host.answer = () => {
        if (state === null) throw "The clipboard contents were not available";
        return startOf(state);
      };
      await poll();
    }
    return notes.map(([, body]) => body);
  }

  it("asks for the start of the text and raises the notification with the exact title and body", async () => {
    const notes: [string, string][] = [];
    const poll = createClipboardWatch((title, body) => notes.push([title, body]));
    host.answer = () => startOf("  /vorn translate this  ");
    await poll();
    expect(host.calls).toEqual([
      { cmd: "plugin:clipboard-manager|read_text", args: { limit: 1000 } },
    ]);
    expect(notes).toEqual([
      ["VornText Background", "Command recognized: translate this. Processing natively!"],
    ]);
  });

  it("shows a command longer than it reads cut, with an ellipsis; a longer text alike counts as new", async () => {
    const notes: [string, string][] = [];
    const poll = createClipboardWatch((title, body) => notes.push([title, body]));
    const start = `/vorn ${"x".repeat(994)}`;
    for (const digest of ["first", "first", "second"]) {
      host.answer = () => ({ start, cut: true, digest });
      await poll();
    }
    const body = `Command recognized: ${"x".repeat(994)}\u2026. Processing natively!`;
    expect(notes).toEqual([
      ["VornText Background", body],
      ["VornText Background", body],
    ]);
  });

  it.each([
    { name: "same text twice: one notification", states: ["/vorn a", "/vorn a"], bodies: ["a"] },
    {
      name: "A, B, A: one for each change",
      states: ["/vorn a", "/vorn b", "/vorn a"],
      bodies: ["a", "b", "a"],
    },
    {
      name: "an image in between does not count as a change",
      states: ["/vorn a", null, "/vorn a"],
      bodies: ["a"],
    },
    {
      name: "a plain text in between does",
      states: ["/vorn a", "hello", "/vorn a"],
      bodies: ["a", "a"],
    },
    {
      name: "so does a text of blanks only",
      states: ["/vorn a", "   ", "/vorn a"],
      bodies: ["a", "a"],
    },
    { name: "inner blanks are kept", states: ["/vorn  x"], bodies: [" x"] },
    { name: "inner blanks of a longer command", states: ["/vorn a  b\t c"], bodies: ["a  b\t c"] },
    { name: "the prefix without its blank", states: ["/vorn"], bodies: [] },
    { name: "no blank before the command", states: ["/vornx"], bodies: [] },
    { name: "capitals", states: ["/VORN x"], bodies: [] },
    { name: "empty clipboard", states: [""], bodies: [] },
  ])("$name", async ({ states, bodies }) => {
    const expected = bodies.map(
      (command) => `Command recognized: ${command}. Processing natively!`,
    );
    expect(await watch(states)).toEqual(expected);
  });
});

describe("desktop notifications", () => {
  // The host's page-level notification object, as far as the page relies on it.
  function installNotification(permission: string, requestAnswer: string | Error) {
    const made: { title: string; options: unknown }[] = [];
    const requests: string[] = [];
    const FakeNotification = function (this: unknown, title: string, options: unknown) {
      made.push({ title, options });
    } as unknown as typeof Notification;
    Object.defineProperty(FakeNotification, "permission", {
      get: () => permission,
      configurable: true,
    });
    FakeNotification.requestPermission = (async () => {
      requests.push("request");
      if (requestAnswer instanceof Error) throw requestAnswer;
      permission = requestAnswer;
      return requestAnswer;
    }) as typeof Notification.requestPermission;
    vi.stubGlobal("Notification", FakeNotification);
    return { made, requests };
  }

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    {
      permission: "granted",
      hostAnswer: undefined,
      request: "granted",
      asks: 0,
      requests: 0,
      shown: true,
    },
    {
      permission: "denied",
      hostAnswer: undefined,
      request: "granted",
      asks: 0,
      requests: 1,
      shown: true,
    },
    {
      permission: "denied",
      hostAnswer: undefined,
      request: "denied",
      asks: 0,
      requests: 1,
      shown: false,
    },
    {
      permission: "default",
      hostAnswer: true,
      request: "granted",
      asks: 1,
      requests: 0,
      shown: true,
    },
    {
      permission: "default",
      hostAnswer: false,
      request: "granted",
      asks: 1,
      requests: 1,
      shown: true,
    },
    {
      permission: "default",
      hostAnswer: null,
      request: "prompt",
      asks: 1,
      requests: 1,
      shown: false,
    },
  ])(
    "permission $permission, host says $hostAnswer, request answers $request",
    async ({ permission, hostAnswer, request, asks, requests, shown }) => {
      const fake = installNotification(permission, request);
      host.answer = () => hostAnswer;
      await notifyDesktop("VornText Background", "Command recognized: x. Processing natively!");
      expect(
        commands().filter((c) => c === "plugin:notification|is_permission_granted"),
      ).toHaveLength(asks);
      expect(fake.requests).toHaveLength(requests);
      expect(fake.made).toEqual(
        shown
          ? [
              {
                title: "VornText Background",
                options: {
                  title: "VornText Background",
                  body: "Command recognized: x. Processing natively!",
                },
              },
            ]
          : [],
      );
    },
  );

  it("a failed permission query or request is logged and shows nothing", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const fake = installNotification("default", "granted");
    host.answer = () => {
      throw "no notification service";
    };
    await notifyDesktop("t", "b");
    const second = installNotification("denied", new Error("refused"));
    await notifyDesktop("t", "b");
    expect(fake.made).toEqual([]);
    expect(second.made).toEqual([]);
    expect(error.mock.calls.map((call) => call[0])).toEqual([
      "Notification failed",
      "Notification failed",
    ]);
  });
});

describe("start at login", () => {
  it.each([
    { to: true, command: "plugin:autostart|enable" },
    { to: false, command: "plugin:autostart|disable" },
  ])("moves the switch to $to at once and sends $command", async ({ to, command }) => {
    const positions: boolean[] = [];
    await setLaunchOnStartup(to, (on) => positions.push(on));
    expect(positions).toEqual([to]);
    expect(commands()).toEqual([command]);
  });

  it("jumps back to what the host reports when it refuses", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.answer = (cmd) => {
      if (cmd === "plugin:autostart|enable") throw "cannot write the autostart entry";
      return false;
    };
    const positions: boolean[] = [];
    await setLaunchOnStartup(true, (on) => positions.push(on));
    expect(positions).toEqual([true, false]);
    expect(commands()).toEqual(["plugin:autostart|enable", "plugin:autostart|is_enabled"]);
    expect(error.mock.calls[0]).toEqual([
      "Failed to toggle autostart",
      "cannot write the autostart entry",
    ]);
  });

  it("keeps the new position when the host can tell nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.answer = () => {
      throw "no autostart service";
    };
    const positions: boolean[] = [];
    await setLaunchOnStartup(false, (on) => positions.push(on));
    expect(positions).toEqual([false]);
  });
});
