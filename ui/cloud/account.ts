import { getSecureKey, saveSecureKey, shell } from "../host/commands";
import { requestCloud } from "./cloudReply";
import { webServiceBase } from "./settings";

/** The user's profile as the account card shows it. */
export interface UserProfile {
  name: string;
  avatarUrl: string;
}

/**
 * The account's lookups as the workspace keeps them (never shown): how many run now, and the
 * number of the one started last. Only that one may put its profile on the card, so the card
 * always shows the profile of the key connected last, whichever lookup answers first.
 */
export interface ProfileLookups {
  running: number;
  latest: number;
}

export function createProfileLookups(): ProfileLookups {
  return { running: 0, latest: 0 };
}

/** The workspace state that a profile lookup writes. */
export interface ProfileWriters {
  setIsVerifying: (on: boolean) => void;
  setUserProfile: (profile: UserProfile | null) => void;
  lookups: ProfileLookups;
}

/** The workspace state that restoring or connecting a key writes. */
export interface AccountWriters extends ProfileWriters {
  setApiKey: (key: string) => void;
  setApiKeyDraft: (key: string) => void;
}

/** What connecting a key needs from the workspace besides its state. */
export interface ConnectActions extends AccountWriters {
  /** On from the click until the credential store has answered: no second connect meanwhile. */
  setIsSavingKey: (on: boolean) => void;
  showToast: (message: string) => void;
  notifyDesktop: (title: string, body: string) => void;
}

/** The key page of the maker's developer portal, opened in the user's browser. */
export const apiKeyPageUrl = `${webServiceBase}/dorivud/api-keys`;

type Lookup =
  | { kind: "profile"; profile: UserProfile }
  | { kind: "refused" }
  | { kind: "failed"; failure: unknown };

async function lookUpProfile(key: string): Promise<Lookup> {
  try {
    const reply = await requestCloud(`${webServiceBase}/api/dorivud/me`, {
      method: "GET",
      headers: { Authorization: `Bearer ${key}` },
    });
    if (reply.kind === "status") return { kind: "refused" };
    if (reply.kind === "tooLarge") {
      return { kind: "failed", failure: new Error("The profile reply is too large") };
    }
    if (reply.kind === "none") {
      return { kind: "failed", failure: new Error("The profile lookup got no answer") };
    }
    const body: unknown = JSON.parse(reply.text);
    const user: unknown =
      typeof body === "object" && body !== null ? (body as Record<string, unknown>).user : null;
    if (typeof user !== "object" || user === null) {
      return { kind: "failed", failure: new Error("The profile reply holds no user") };
    }
    const { name, avatar_url: avatarUrl } = user as Record<string, unknown>;
    return {
      kind: "profile",
      profile: {
        name: typeof name === "string" ? name : "",
        avatarUrl: typeof avatarUrl === "string" ? avatarUrl : "",
      },
    };
  } catch (failure) {
    return { kind: "failed", failure };
  }
}

/**
 * Looks up the profile that `key` belongs to and puts it on the account card. A refused key
 * clears the card's profile; a lookup without a usable answer leaves it as it was. A lookup
 * overtaken by a later one changes nothing on the card. `isVerifying` stays on while any lookup
 * runs. Resolves when the lookup is over; never rejects.
 */
export async function fetchUserProfile(key: string, writers: ProfileWriters): Promise<void> {
  const { lookups } = writers;
  const number = ++lookups.latest;
  lookups.running += 1;
  writers.setIsVerifying(true);
  const lookup = await lookUpProfile(key);
  const isLatest = lookups.latest === number;
  switch (lookup.kind) {
    case "profile":
      if (isLatest) writers.setUserProfile(lookup.profile);
      break;
    case "refused":
      if (isLatest) writers.setUserProfile(null);
      console.warn("Invalid API Key");
      break;
    case "failed":
      console.error("Failed to fetch user profile", lookup.failure);
      break;
  }
  lookups.running -= 1;
  if (lookups.running === 0) writers.setIsVerifying(false);
}

/**
 * Takes the key kept in the credential store, if any, and starts its profile lookup without
 * waiting for it. Resolves once the key is read; never rejects.
 */
export async function restoreApiKey(writers: AccountWriters): Promise<void> {
  let stored: unknown;
  try {
    stored = await getSecureKey();
  } catch {
    // Nothing stored yet, or no store: the page starts without a key. The reason is not shown,
    // so that nothing about the store's content reaches the console.
    console.log("No secure key found or vault unavailable");
    return;
  }
  if (typeof stored !== "string" || stored === "") return;
  writers.setApiKey(stored);
  writers.setApiKeyDraft(stored);
  void fetchUserProfile(stored, writers);
}

/**
 * Connects the typed key: it is used at once, then saved in the credential store, then its
 * profile is looked up (without waiting). An empty draft disconnects. Resolves once the save
 * has answered; never rejects.
 */
export async function connectApiKey(apiKeyDraft: string, actions: ConnectActions): Promise<void> {
  actions.setApiKey(apiKeyDraft);
  actions.setIsSavingKey(true);
  let saved = true;
  try {
    await saveSecureKey(apiKeyDraft);
  } catch (error) {
    saved = false;
    console.error("Failed to save secure key", error);
    actions.showToast("Failed to secure API Key");
  }
  if (saved) {
    actions.notifyDesktop("VornText Security", "API Key secured in Windows Credential Vault!");
  }
  if (apiKeyDraft !== "") {
    void fetchUserProfile(apiKeyDraft, actions);
  } else {
    // A lookup still running for an earlier key must not bring its profile back.
    actions.lookups.latest += 1;
    actions.setUserProfile(null);
  }
  // Cleared only once the lookup is running, so the button never comes back between the two.
  actions.setIsSavingKey(false);
}

/** Opens the key page with the system's browser; a failure only reaches the console. */
export function openApiKeyPage(): void {
  shell.open(apiKeyPageUrl).catch((failure: unknown) => {
    console.error(failure);
  });
}
