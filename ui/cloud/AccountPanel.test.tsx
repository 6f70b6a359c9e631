// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudService, type CloudService } from "../../tests/doubles/cloud-service.mjs";
import type { UserProfile } from "./account";

type AccountModule = typeof import("./account");
type PanelModule = typeof import("./AccountPanel");

let service: CloudService;
let account: AccountModule;
let AccountPanel: PanelModule["default"];

// The host's side of the bridge: the credential entry, and the system handler for links.
const host = {
  stored: undefined as string | undefined,
  saveFails: undefined as string | undefined,
  // While set, a save waits for it before it answers.
  saveGate: undefined as Promise<void> | undefined,
  openFails: undefined as string | undefined,
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
};

async function answer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  switch (cmd) {
    case "get_secure_key":
      if (host.stored === undefined) throw new Error("No matching entry found in secure storage");
      return host.stored;
    case "save_secure_key":
      if (host.saveGate) await host.saveGate;
      if (host.saveFails) throw new Error(host.saveFails);
      host.stored = String(args.key);
      return null;
    case "plugin:shell|open":
      if (host.openFails) throw new Error(host.openFails);
      return null;
    default:
      throw new Error(`Command ${cmd} not found`);
  }
}

beforeAll(async () => {
  service = await startCloudService({
    keys: {
      dv_live_good: { name: "Ada Lovelace", avatar_url: "https://avatars.example.test/ada.png" },
      dv_live_other: { name: "Grace Hopper", avatar_url: 'https://avatars.example.test/g"h.png' },
    },
  });
  window.webkit = {
    messageHandlers: {
      vorntext: {
        postMessage: async (message: string) => {
          const { cmd, args } = JSON.parse(message) as {
            cmd: string;
            args: Record<string, unknown>;
          };
          host.calls.push({ cmd, args });
          const value = await answer(cmd, args);
          return value === undefined || value === null ? "" : JSON.stringify(value);
        },
      },
    },
  };
  vi.stubEnv("VITE_VORNTEXT_WEB_SERVICE", service.origin);
  vi.resetModules();
  account = await import("./account");
  AccountPanel = (await import("./AccountPanel")).default;
  vi.unstubAllEnvs();
});

afterAll(async () => {
  await service.close();
});

let consoleLog: ReturnType<typeof vi.spyOn>;
let consoleWarn: ReturnType<typeof vi.spyOn>;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  service.reset();
  host.stored = undefined;
  host.saveFails = undefined;
  host.saveGate = undefined;
  host.openFails = undefined;
  host.calls = [];
  consoleLog = vi.spyOn(console, "log").mockImplementation(() => undefined);
  consoleWarn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const notifications: [string, string][] = [];

// The workspace's part: the state the account card reads and the writers the key functions use.
function Workspace() {
  const [apiKey, setApiKey] = useState("");
  const [apiKeyDraft, setApiKeyDraft] = useState("");
  const [isVerifying, setIsVerifying] = useState(false);
  const [userProfile, setUserProfile] = useState<UserProfile | null>(null);
  const [isSavingKey, setIsSavingKey] = useState(false);
  const [toastMessage, setToastMessage] = useState("");
  const [lookups] = useState(account.createProfileLookups);
  const writers = { setApiKey, setApiKeyDraft, setIsVerifying, setUserProfile, lookups };
  useEffect(() => {
    void account.restoreApiKey(writers);
    // Once, at mount, as the workspace does.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <>
      <AccountPanel
        apiKey={apiKey}
        apiKeyDraft={apiKeyDraft}
        isVerifying={isVerifying}
        isSavingKey={isSavingKey}
        userProfile={userProfile}
        setApiKeyDraft={setApiKeyDraft}
        connectApiKey={() =>
          void account.connectApiKey(apiKeyDraft, {
            ...writers,
            setIsSavingKey,
            showToast: setToastMessage,
            notifyDesktop: (title, body) => notifications.push([title, body]),
          })
        }
      />
      <output data-testid="api-key">{apiKey}</output>
      <output data-testid="toast">{toastMessage}</output>
    </>
  );
}

// Lets pending host answers and lookups finish, then waits until no lookup runs.
async function settle() {
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  await waitFor(() => expect(screen.queryByText("Verifying...")).toBeNull(), { timeout: 2000 });
}

function card() {
  return {
    heading: document.querySelector(".user-details h3")?.textContent,
    line: document.querySelector(".user-details p")?.textContent,
    badge: document.querySelector(".user-badge")?.textContent ?? null,
    icon: document.querySelector(".user-avatar svg") !== null,
    avatar: (document.querySelector(".user-avatar") as HTMLElement).style.backgroundImage,
  };
}

const field = () => screen.getByLabelText("DoriVud API Key") as HTMLInputElement;
const button = () => screen.getByRole("button", { name: /Connect Key|Verifying/ });

function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
}

describe("account card", () => {
  it("first start with nothing stored: Local Mode, only the console line", async () => {
    render(<Workspace />);
    await settle();
    expect(card()).toEqual({
      heading: "Local Mode",
      line: "You are currently disconnected from DeroDiv Cloud.",
      badge: null,
      icon: true,
      avatar: "",
    });
    expect(button()).toHaveProperty("disabled", true);
    expect(consoleLog.mock.calls).toEqual([["No secure key found or vault unavailable"]]);
    expect(consoleError).not.toHaveBeenCalled();
    expect(service.requests()).toHaveLength(0);
    expect(field().type).toBe("password");
    expect(field().placeholder).toMatch(/^dv_live_x+\.\.\.$/);
  });

  it("a stored key the service accepts: profile name, avatar, badge, field filled", async () => {
    host.stored = "dv_live_good";
    render(<Workspace />);
    await settle();
    expect(card()).toEqual({
      heading: "Ada Lovelace",
      line: "Securely connected to DeroDiv Cloud Services.",
      badge: "API Active",
      icon: false,
      avatar: 'url("https://avatars.example.test/ada.png")',
    });
    expect(field().value).toBe("dv_live_good");
    expect(button()).toHaveProperty("disabled", true);
    const [lookup] = service.requests("profile");
    expect(lookup.method).toBe("GET");
    expect(lookup.path).toBe("/api/dorivud/me");
    expect(lookup.headers.authorization).toBe("Bearer dv_live_good");
    expect(lookup.headers["content-type"]).toBeUndefined();
    expect(lookup.body).toBe("");
  });

  it("a stored key the service refuses: DoriVud Linked with badge and icon, a warning", async () => {
    host.stored = "dv_live_revoked";
    render(<Workspace />);
    await settle();
    expect(card()).toMatchObject({ heading: "DoriVud Linked", badge: "API Active", icon: true });
    expect(consoleWarn.mock.calls).toEqual([["Invalid API Key"]]);
  });

  it("an empty stored key restores nothing", async () => {
    host.stored = "";
    render(<Workspace />);
    await settle();
    expect(card().heading).toBe("Local Mode");
    expect(service.requests()).toHaveLength(0);
    expect(consoleLog).not.toHaveBeenCalled();
  });

  it("the button is enabled only while the field differs from the connected key", async () => {
    host.stored = "dv_live_good";
    render(<Workspace />);
    await settle();
    type("dv_live_goo");
    expect(button()).toHaveProperty("disabled", false);
    type("dv_live_good");
    expect(button()).toHaveProperty("disabled", true);
    type("");
    expect(button()).toHaveProperty("disabled", false);
  });

  it("reads Verifying... and is disabled while a lookup runs", async () => {
    let release: () => void = () => undefined;
    service.script("profile", { until: new Promise<void>((resolve) => (release = resolve)) });
    render(<Workspace />);
    await settle();
    type("dv_live_good");
    fireEvent.click(button());
    await waitFor(() => expect(service.requests("profile")).toHaveLength(1));
    expect(button().textContent).toBe("Verifying...");
    expect(button()).toHaveProperty("disabled", true);
    type("dv_live_other");
    expect(button()).toHaveProperty("disabled", true);
    release();
    await settle();
    expect(button().textContent).toBe("Connect Key");
  });

  it("no second Connect Key while the first key is still being saved", async () => {
    let releaseSave: () => void = () => undefined;
    host.saveGate = new Promise<void>((resolve) => (releaseSave = resolve));
    render(<Workspace />);
    await settle();
    type("dv_live_good");
    fireEvent.click(button());
    await waitFor(() => expect(host.calls.map((c) => c.cmd)).toContain("save_secure_key"));
    type("dv_live_other");
    expect(button()).toHaveProperty("disabled", true);
    fireEvent.click(button());
    releaseSave();
    await waitFor(() => expect(service.requests("profile")).toHaveLength(1));
    await settle();
    expect(host.calls.filter((c) => c.cmd === "save_secure_key")).toHaveLength(1);
    expect(service.requests("profile").map((r) => r.headers.authorization)).toEqual([
      "Bearer dv_live_good",
    ]);
    expect(screen.getByTestId("api-key").textContent).toBe("dv_live_good");
    expect(card().heading).toBe("Ada Lovelace");
    // The field still holds the other key: now it may be connected.
    expect(button()).toHaveProperty("disabled", false);
  });

  it("Connect Key saves the typed key untrimmed, notifies, and shows the profile", async () => {
    render(<Workspace />);
    await settle();
    type("dv_live_good ");
    fireEvent.click(button());
    expect(screen.getByTestId("api-key").textContent).toBe("dv_live_good ");
    await settle();
    expect(host.calls.filter((c) => c.cmd === "save_secure_key")).toEqual([
      { cmd: "save_secure_key", args: { key: "dv_live_good " } },
    ]);
    expect(notifications.at(-1)).toEqual([
      "VornText Security",
      "API Key secured in Windows Credential Vault!",
    ]);
    // The service sees the key as HTTP carries it; the card shows what it answered.
    expect(service.requests("profile")).toHaveLength(1);
    expect(card().heading).toBe("Ada Lovelace");
  });

  it("a failed save shows the toast, keeps the typed key for this run and still looks it up", async () => {
    host.saveFails = "Cannot create an item in a locked collection";
    render(<Workspace />);
    await settle();
    const before = notifications.length;
    type("dv_live_good");
    fireEvent.click(button());
    await settle();
    expect(screen.getByTestId("toast").textContent).toBe("Failed to secure API Key");
    expect(consoleError.mock.calls).toEqual([
      ["Failed to save secure key", "Cannot create an item in a locked collection"],
    ]);
    expect(notifications.length).toBe(before);
    expect(screen.getByTestId("api-key").textContent).toBe("dv_live_good");
    expect(card().heading).toBe("Ada Lovelace");
  });

  it("connecting an empty field disconnects: empty text saved, profile cleared, still notified", async () => {
    host.stored = "dv_live_good";
    render(<Workspace />);
    await settle();
    const before = notifications.length;
    type("");
    fireEvent.click(button());
    await settle();
    expect(host.stored).toBe("");
    expect(card()).toMatchObject({ heading: "Local Mode", badge: null, icon: true });
    expect(notifications.length).toBe(before + 1);
    expect(service.requests("profile")).toHaveLength(1);
  });

  it.each([
    { name: "a body that is not JSON", reply: { body: "<html>" } },
    { name: "a body without user", reply: { body: { name: "x" } } },
    { name: "a dropped connection", reply: { destroy: true } },
  ])("a lookup with $name keeps the card and logs the failure", async ({ reply }) => {
    host.stored = "dv_live_good";
    render(<Workspace />);
    await settle();
    service.script("profile", reply);
    type("dv_live_other");
    fireEvent.click(button());
    await settle();
    expect(card()).toMatchObject({ heading: "Ada Lovelace", icon: false });
    expect(consoleError.mock.calls).toHaveLength(1);
    expect(consoleError.mock.calls[0][0]).toBe("Failed to fetch user profile");
  });

  it("a refused lookup clears a profile found earlier", async () => {
    host.stored = "dv_live_good";
    render(<Workspace />);
    await settle();
    type("dv_live_revoked");
    fireEvent.click(button());
    await settle();
    expect(card()).toMatchObject({ heading: "DoriVud Linked", badge: "API Active", icon: true });
    expect(consoleWarn.mock.calls).toEqual([["Invalid API Key"]]);
  });

  it("keeps an avatar address with quotes inside one CSS value", async () => {
    host.stored = "dv_live_other";
    render(<Workspace />);
    await settle();
    expect(card().avatar).toContain("avatars.example.test/g");
    expect(card().avatar).toMatch(/^url\(".*"\)$/);
  });

  it("the key page link opens the portal through the system handler", async () => {
    render(<Workspace />);
    await settle();
    host.openFails = "no handler";
    fireEvent.click(screen.getByRole("button", { name: /Get your API Key/ }));
    await settle();
    expect(host.calls.filter((c) => c.cmd === "plugin:shell|open")).toEqual([
      { cmd: "plugin:shell|open", args: { path: `${service.origin}/dorivud/api-keys` } },
    ]);
    expect(consoleError.mock.calls).toEqual([["no handler"]]);
    expect(screen.getByTestId("toast").textContent).toBe("");
  });
});

describe("overlapping lookups", () => {
  // The writers a lookup uses, over a plain record of the state they write.
  function recorder() {
    const state = { verifying: false, profile: null as UserProfile | null };
    const writers = {
      lookups: account.createProfileLookups(),
      setIsVerifying: (on: boolean) => {
        state.verifying = on;
      },
      setUserProfile: (profile: UserProfile | null) => {
        state.profile = profile;
      },
    };
    return { state, writers };
  }

  // The next lookup is answered with Ada's profile once released.
  function holdNextLookup() {
    let release: () => void = () => undefined;
    service.script("profile", {
      until: new Promise<void>((resolve) => (release = resolve)),
      body: { user: { name: "Ada Lovelace", avatar_url: "https://avatars.example.test/ada.png" } },
    });
    return () => release();
  }

  it("stays verifying while any lookup runs and shows the profile of the key looked up last", async () => {
    const { state, writers } = recorder();
    const release = holdNextLookup();
    const first = account.fetchUserProfile("dv_live_good", writers);
    await waitFor(() => expect(service.requests("profile")).toHaveLength(1));
    await account.fetchUserProfile("dv_live_other", writers);
    expect(state).toEqual({
      verifying: true,
      profile: { name: "Grace Hopper", avatarUrl: 'https://avatars.example.test/g"h.png' },
    });
    release();
    await first;
    expect(state.verifying).toBe(false);
    expect(state.profile?.name).toBe("Grace Hopper");
  });

  it("a lookup still running when an empty key is connected brings no profile back", async () => {
    const { state, writers } = recorder();
    const release = holdNextLookup();
    const lookup = account.fetchUserProfile("dv_live_good", writers);
    await waitFor(() => expect(service.requests("profile")).toHaveLength(1));
    await account.connectApiKey("", {
      ...writers,
      setApiKey: () => undefined,
      setApiKeyDraft: () => undefined,
      setIsSavingKey: () => undefined,
      showToast: () => undefined,
      notifyDesktop: () => undefined,
    });
    expect(state).toEqual({ verifying: true, profile: null });
    release();
    await lookup;
    expect(state).toEqual({ verifying: false, profile: null });
  });
});
