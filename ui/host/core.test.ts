import { describe, expect, it } from "vitest";

describe("host bridge module", () => {
  it("loads without a window", async () => {
    const core = await import("./core");
    expect(typeof core.invoke).toBe("function");
  });
});
