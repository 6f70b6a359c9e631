// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { Channel, invoke } from "./core";
import * as host from "./commands";

type Answer = { ok: true; value: unknown } | { ok: false; error: string };

// Stands in for the program's relay script: takes the invoke events and answers them later.
function installRelay(answer: (message: Record<string, unknown>) => Answer): {
  messages: Record<string, unknown>[];
  remove: () => void;
} {
  const messages: Record<string, unknown>[] = [];
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<string>).detail;
    const colon = detail.indexOf(":");
    const id = detail.slice(0, colon);
    const message = JSON.parse(detail.slice(colon + 1)) as Record<string, unknown>;
    messages.push(message);
    event.preventDefault();
    const result = answer(message);
    setTimeout(() => {
      const text = result.ok ? `1${id}:${JSON.stringify(result.value)}` : `0${id}:${result.error}`;
      document.dispatchEvent(new CustomEvent("vorntext:answer", { detail: text }));
    }, 0);
  };
  document.addEventListener("vorntext:invoke", listener);
  return { messages, remove: () => document.removeEventListener("vorntext:invoke", listener) };
}

let removeRelay: (() => void) | undefined;
afterEach(() => {
  removeRelay?.();
  removeRelay = undefined;
  delete window.webkit;
});

describe("invoke through the relay", () => {
  it("resolves with the value and rejects with the host's text", async () => {
    const relay = installRelay((message) =>
      message.cmd === "get_secure_key"
        ? { ok: true, value: "k\u{1F511}" }
        : { ok: false, error: `Command ${String(message.cmd)} not found` },
    );
    removeRelay = relay.remove;
    await expect(invoke("get_secure_key")).resolves.toBe("k\u{1F511}");
    await expect(invoke("Get_secure_key")).rejects.toBe("Command Get_secure_key not found");
    expect(relay.messages).toEqual([
      { cmd: "get_secure_key", args: {} },
      { cmd: "Get_secure_key", args: {} },
    ]);
  });

  it("keeps concurrent calls apart, whatever order the answers come in", async () => {
    const relay = installRelay((message) => ({
      ok: true,
      value: (message.args as { n: number }).n * 2,
    }));
    removeRelay = relay.remove;
    const results = await Promise.all(
      Array.from({ length: 50 }, (_, n) => invoke<number>("double", { n })),
    );
    expect(results).toEqual(Array.from({ length: 50 }, (_, n) => n * 2));
  });

  it("ignores answers meant for other callers", async () => {
    const relay = installRelay(() => ({ ok: true, value: "mine" }));
    removeRelay = relay.remove;
    document.dispatchEvent(new CustomEvent("vorntext:answer", { detail: '1other.1:"theirs"' }));
    await expect(invoke("x")).resolves.toBe("mine");
  });

  it("rejects at once when no host takes the call", async () => {
    await expect(invoke("get_secure_key")).rejects.toBe("The VornText host is not available");
  });

  it("sends headers and the raw body as base64 of its UTF-8 bytes", async () => {
    const relay = installRelay(() => ({ ok: true, value: null }));
    removeRelay = relay.remove;
    await host.fs.writeTextFile("/tmp/a b.txt", "h\u00e9llo");
    expect(relay.messages[0]).toEqual({
      cmd: "plugin:fs|write_text_file",
      args: {},
      headers: { path: "%2Ftmp%2Fa%20b.txt" },
      body: "aMOpbGxv",
    });
  });
});

describe("invoke through a handler the page can see", () => {
  it("posts the JSON text and turns an Error into its message", async () => {
    const posted: string[] = [];
    window.webkit = {
      messageHandlers: {
        vorntext: {
          postMessage: (message: string) => {
            posted.push(message);
            return message.includes("save")
              ? Promise.reject(new Error("Platform secure storage failure: x"))
              : Promise.resolve('"v"');
          },
        },
      },
    };
    await expect(invoke("get_secure_key")).resolves.toBe("v");
    await expect(host.saveSecureKey("")).rejects.toBe("Platform secure storage failure: x");
    expect(posted).toEqual([
      '{"cmd":"get_secure_key","args":{}}',
      '{"cmd":"save_secure_key","args":{"key":""}}',
    ]);
  });
});

describe("channels", () => {
  it("travel as their wire name and receive the host's messages in order", () => {
    const received: unknown[] = [];
    const channel = new Channel<unknown>((message) => received.push(message));
    expect(JSON.stringify({ handler: channel })).toBe(`{"handler":"__CHANNEL__:${channel.id}"}`);
    const deliver = window.__VORNTEXT_DELIVER__;
    if (!deliver) throw new Error("no delivery function");
    deliver(channel.id, '{"state":"Pressed"}');
    deliver(channel.id, "not json");
    deliver(channel.id + 1000, "1");
    deliver(channel.id, '{"state":"Released"}');
    channel.close();
    deliver(channel.id, '{"state":"Pressed"}');
    expect(received).toEqual([{ state: "Pressed" }, { state: "Released" }]);
  });

  it("install nothing on the page but the delivery function", () => {
    const descriptor = Object.getOwnPropertyDescriptor(window, "__VORNTEXT_DELIVER__");
    expect(descriptor?.writable).toBe(false);
    expect(descriptor?.configurable).toBe(false);
    expect(Object.keys(window).filter((key) => key.toLowerCase().includes("vorntext"))).toEqual([]);
  });
});

describe("typed wrappers", () => {
  it("send the command names and argument names the host expects", async () => {
    const relay = installRelay(() => ({ ok: true, value: null }));
    removeRelay = relay.remove;
    const handler = new Channel<host.ShortcutEvent>();
    await Promise.all([
      host.windowCommands.show("main"),
      host.windowCommands.setFocus("main"),
      host.windowCommands.hide("main"),
      host.windowCommands.minimize("main"),
      host.windowCommands.toggleMaximize("main"),
      host.windowCommands.startDragging(),
      host.clipboard.readText(),
      host.clipboard.writeText("t"),
      host.globalShortcut.register("Ctrl+Space", handler),
      host.globalShortcut.unregisterAll(),
      host.dialog.open({
        directory: true,
        multiple: false,
        title: "Select Default Download Folder",
      }),
      host.dialog.save({
        defaultPath: "a.txt",
        filters: [{ name: "VornText File", extensions: ["txt"] }],
      }),
      host.dialog.message("Hi", { title: "T" }),
      host.fs.readDir("/d"),
      host.fs.exists("/d"),
      host.shell.open("https://example.invalid/x"),
      host.opener.openUrl("mailto:a@b.invalid"),
      host.notification.isPermissionGranted(),
      host.notification.requestPermission(),
      host.notification.notify({ title: "T", body: "B" }),
      host.autostart.enable(),
      host.autostart.disable(),
      host.autostart.isEnabled(),
      host.getSecureKey(),
      host.saveSecureKey(" k "),
    ]);
    handler.close();
    expect(relay.messages).toEqual([
      { cmd: "plugin:window|show", args: { label: "main" } },
      { cmd: "plugin:window|set_focus", args: { label: "main" } },
      { cmd: "plugin:window|hide", args: { label: "main" } },
      { cmd: "plugin:window|minimize", args: { label: "main" } },
      { cmd: "plugin:window|toggle_maximize", args: { label: "main" } },
      { cmd: "plugin:window|start_dragging", args: {} },
      { cmd: "plugin:clipboard-manager|read_text", args: {} },
      { cmd: "plugin:clipboard-manager|write_text", args: { text: "t" } },
      {
        cmd: "plugin:global-shortcut|register",
        args: { shortcuts: ["Ctrl+Space"], handler: `__CHANNEL__:${handler.id}` },
      },
      { cmd: "plugin:global-shortcut|unregister_all", args: {} },
      {
        cmd: "plugin:dialog|open",
        args: {
          options: { directory: true, multiple: false, title: "Select Default Download Folder" },
        },
      },
      {
        cmd: "plugin:dialog|save",
        args: {
          options: {
            defaultPath: "a.txt",
            filters: [{ name: "VornText File", extensions: ["txt"] }],
          },
        },
      },
      { cmd: "plugin:dialog|message", args: { message: "Hi", title: "T" } },
      { cmd: "plugin:fs|read_dir", args: { path: "/d" } },
      { cmd: "plugin:fs|exists", args: { path: "/d" } },
      { cmd: "plugin:shell|open", args: { path: "https://example.invalid/x" } },
      { cmd: "plugin:opener|open_url", args: { url: "mailto:a@b.invalid" } },
      { cmd: "plugin:notification|is_permission_granted", args: {} },
      { cmd: "plugin:notification|request_permission", args: {} },
      { cmd: "plugin:notification|notify", args: { options: { title: "T", body: "B" } } },
      { cmd: "plugin:autostart|enable", args: {} },
      { cmd: "plugin:autostart|disable", args: {} },
      { cmd: "plugin:autostart|is_enabled", args: {} },
      { cmd: "get_secure_key", args: {} },
      { cmd: "save_secure_key", args: { key: " k " } },
    ]);
  });
});
