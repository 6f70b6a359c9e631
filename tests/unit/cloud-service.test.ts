import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCloudService, type CloudService } from "../doubles/cloud-service.mjs";

// The browser and end-to-end tests rely on the double passing the page's cross-origin checks.
let service: CloudService;

beforeAll(async () => {
  service = await startCloudService();
});

afterAll(() => service.close());

describe("cloud service double", () => {
  it.each(["vorntext://localhost", "http://127.0.0.1:4173"])(
    "answers the preflight and the request of %s",
    async (origin) => {
      const preflight = await fetch(`${service.origin}/api/vorntext/rephrase`, {
        method: "OPTIONS",
        headers: {
          Origin: origin,
          "Access-Control-Request-Method": "POST",
          "Access-Control-Request-Headers": "authorization,content-type",
        },
      });
      expect(preflight.status).toBe(204);
      expect(preflight.headers.get("access-control-allow-origin")).toBe(origin);
      expect(preflight.headers.get("access-control-allow-headers")).toMatch(/Authorization/);
      expect(preflight.headers.get("access-control-allow-methods")).toMatch(/POST/);

      const reply = await fetch(`${service.origin}/api/dorivud/me`, {
        headers: { Origin: origin, Authorization: "Bearer dv_live_good" },
      });
      expect(reply.headers.get("access-control-allow-origin")).toBe(origin);
      expect(await reply.json()).toEqual({
        user: { name: "Ada Lovelace", avatar_url: "https://avatars.example.test/ada.png" },
      });
    },
  );

  it("gives a foreign origin no cross-origin grant", async () => {
    const reply = await fetch(`${service.origin}/api/ai-detect`, {
      method: "POST",
      headers: { Origin: "https://elsewhere.example", "Content-Type": "application/json" },
      body: '{"text":"x"}',
    });
    expect(reply.headers.get("access-control-allow-origin")).toBeNull();
  });

  it("refuses a rephrase with an unknown key as the service does", async () => {
    const reply = await fetch(`${service.origin}/api/vorntext/rephrase`, {
      method: "POST",
      headers: { Authorization: "Bearer nope", "Content-Type": "application/json" },
      body: '{"text":"x","type":"improve"}',
    });
    expect(reply.status).toBe(401);
    expect(reply.statusText).toBe("Unauthorized");
  });
});
