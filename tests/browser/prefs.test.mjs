// Files in and out, the preferences view and the onboarding in Debian chromium against a fake
// host, with screenshots under build/screenshots/.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { DIST, openPage } from "./lib/harness.mjs";

const SHOTS = join(DIST, "..", "build", "screenshots");
const OPTIONS = { timeout: 60_000 };
const ONBOARDED = { vorntext_onboarded: "true" };

mkdirSync(SHOTS, { recursive: true });

const input = (page) => page.getByRole("textbox", { name: "Original Text" });

async function waitForOutput(page, text) {
  await page.waitForFunction(
    (expected) =>
      document.querySelector('textarea[aria-label="Formatted Output"]')?.value === expected,
    text,
  );
}

async function toastSays(page, text) {
  await page.waitForFunction(
    (expected) => document.querySelector(".toast-notification.visible")?.textContent === expected,
    text,
  );
}

// Which layer takes a press on the title bar's close button.
function layerOverCloseButton(page) {
  return page.evaluate(() => {
    const close = document.querySelector(".close-btn").getBoundingClientRect();
    const hit = document.elementFromPoint(close.x + close.width / 2, close.y + close.height / 2);
    if (hit?.closest(".close-btn")) return "title bar";
    return hit?.closest(".onboarding-overlay") ? "onboarding" : hit?.className;
  });
}

// Views and sections fade in; the picture is taken once they have settled.
async function shot(page, name) {
  await page.waitForTimeout(500);
  await page.screenshot({ path: join(SHOTS, `prefs-${name}.png`) });
}

test("a dropped file fills the input and names the label", OPTIONS, async () => {
  const app = await openPage({ storage: ONBOARDED });
  try {
    const { page } = app;
    await page.waitForSelector(".app-wrapper");
    await page.evaluate(() => {
      const target = document.querySelector(".app-wrapper");
      const data = new DataTransfer();
      data.items.add(new File(["first file\n"], "page.html", { type: "text/html" }));
      data.items.add(new File(["second file"], "other.txt"));
      target.dispatchEvent(new DragEvent("dragover", { bubbles: true, dataTransfer: data }));
    });
    await page.getByRole("heading", { name: "Drop File to Load" }).waitFor();
    await shot(page, "drop-overlay");
    await page.evaluate(() => {
      const target = document.querySelector(".app-wrapper");
      const data = new DataTransfer();
      data.items.add(new File(["first file\n"], "page.html", { type: "text/html" }));
      data.items.add(new File(["second file"], "other.txt"));
      target.dispatchEvent(
        new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }),
      );
    });
    await waitForOutput(page, "First File\n");
    assert.equal(await input(page).inputValue(), "first file\n");
    assert.match(await page.locator(".editor-label").first().textContent(), /\(page\.html\)$/);
    assert.equal(await page.getByRole("heading", { name: "Drop File to Load" }).count(), 0);
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test("Load File reads the chosen file; the same file twice loads twice", OPTIONS, async () => {
  const app = await openPage({ storage: ONBOARDED });
  try {
    const { page } = app;
    const chooser = page.locator('input[type="file"]');
    assert.equal(
      await chooser.getAttribute("accept"),
      ".md,.markdown,.rst,.log,.nfo,.text,.txt,.csv,.tsv,.lst,.rtf,.eml,.ini,.env,.cfg,.conf",
    );
    const file = { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("héllo wörld") };
    await chooser.setInputFiles(file);
    await waitForOutput(page, "Héllo Wörld");
    await input(page).fill("edited");
    await chooser.setInputFiles(file);
    await waitForOutput(page, "Héllo Wörld");
    assert.match(await page.locator(".editor-label").first().textContent(), /\(notes\.txt\)$/);
  } finally {
    await app.close();
  }
});

test(
  "Load File refuses a file that is not UTF-8, and loads UTF-16 by its text",
  OPTIONS,
  async () => {
    const app = await openPage({ storage: ONBOARDED });
    try {
      const { page } = app;
      const chooser = page.locator('input[type="file"]');
      await chooser.setInputFiles({
        name: "notes.txt",
        mimeType: "text/plain",
        buffer: Buffer.from("earlier"),
      });
      await waitForOutput(page, "Earlier");
      // Latin-1: loaded as UTF-8, its letters would be replaced, and saved back changed for good.
      await chooser.setInputFiles({
        name: "latin.txt",
        mimeType: "text/plain",
        buffer: Buffer.from("caf\xe9 na\xefve \xff\xfe end", "latin1"),
      });
      await toastSays(page, "Could not load latin.txt: it is not UTF-8 text.");
      assert.equal(await input(page).inputValue(), "earlier");
      assert.equal(
        await page.locator(".editor-label").first().textContent(),
        "Original Text (notes.txt)",
      );

      // 300,000 letters in UTF-16LE: 600,002 bytes on disk, 300,000 bytes of text.
      const wide = Buffer.alloc(600002);
      wide.writeUInt16LE(0xfeff, 0);
      for (let at = 2; at < wide.length; at += 2) wide.writeUInt16LE(0x61, at);
      await chooser.setInputFiles({ name: "wide.txt", mimeType: "text/plain", buffer: wide });
      await page.waitForFunction(
        () =>
          document.querySelector('textarea[aria-label="Original Text"]').value.length === 300000,
      );
      assert.equal(
        await page.locator(".editor-label").first().textContent(),
        "Original Text (wide.txt)",
      );
    } finally {
      await app.close();
    }
  },
);

test("Save As writes through the dialog, and downloads when the write fails", OPTIONS, async () => {
  let refuseWrite = false;
  // The host's word on how the download ended: the saved file's path, or why nothing was saved.
  let downloadOutcome = () => "/home/u/Downloads/VornText_title.txt";
  const app = await openPage({
    storage: { ...ONBOARDED, vorntext_download_path: "/home/u/Texts" },
    hostHandlers: {
      "plugin:dialog|save": () => "/home/u/Texts/my notes.txt",
      "plugin:fs|write_text_file": () => {
        if (refuseWrite) throw "path not allowed";
        return null;
      },
      await_download: () => downloadOutcome(),
    },
  });
  try {
    const { page } = app;
    await input(page).fill("one\ntwo ünïcode");
    await waitForOutput(page, "One\nTwo üNïcode");
    await page.getByRole("button", { name: "Save As" }).click();
    await toastSays(page, "File saved!");
    await shot(page, "saved-toast");
    const dialog = app.hostCalls().find((call) => call.cmd === "plugin:dialog|save");
    assert.deepEqual(dialog.args, {
      options: {
        defaultPath: "/home/u/Texts\\VornText_title.txt",
        filters: [
          {
            name: "VornText File",
            extensions: ["txt", "md", "csv", "log", "ini", "json", "yaml", "xml"],
          },
        ],
      },
    });
    const write = app.hostCalls().find((call) => call.cmd === "plugin:fs|write_text_file");
    assert.deepEqual(write.headers, { path: "%2Fhome%2Fu%2FTexts%2Fmy%20notes.txt" });
    assert.equal(write.body, "One\nTwo üNïcode");

    refuseWrite = true;
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Save As" }).click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), "VornText_title.txt");
    const copy = join(mkdtempSync(join(tmpdir(), "vorntext-download-")), "copy.txt");
    await saved.saveAs(copy);
    assert.equal(readFileSync(copy, "utf8"), "One\nTwo üNïcode");
    rmSync(dirname(copy), { recursive: true, force: true });
    await toastSays(page, "Saved as VornText_title.txt in /home/u/Downloads");

    downloadOutcome = () => {
      throw "cannot create the download folder /home/u/Downloads: Permission denied";
    };
    await page.getByRole("button", { name: "Save As" }).click();
    await toastSays(page, "Error saving file.");
  } finally {
    await app.close();
  }
});

test("preferences: tabs, folder actions and the Files listing", OPTIONS, async () => {
  const listing = [
    { name: "report.final_VornText_clean.md", isDirectory: false, isFile: true },
    { name: ".cache", isDirectory: true },
    { name: "Archive", isDirectory: true },
    { name: "data_VornText_csv2md.md", isDirectory: false },
    {
      name: "a very long file name that does not fit on one line of the listing at all.txt",
      isDirectory: false,
    },
  ];
  const app = await openPage({
    storage: ONBOARDED,
    hostHandlers: {
      "plugin:fs|read_dir": () => listing,
      "plugin:dialog|open": () => "/home/u/Texts",
      "plugin:autostart|is_enabled": () => false,
      "plugin:shell|open": ({ path }) => {
        if (path === "/home/u/Texts") throw "no file manager";
        return null;
      },
    },
  });
  try {
    const { page } = app;
    await page.getByRole("button", { name: "Preferences" }).click();
    await page.getByRole("heading", { name: "Account & Cloud Integration" }).waitFor();
    assert.equal(await layerOverCloseButton(page), "title bar");
    await shot(page, "account");

    await page.getByRole("button", { name: "General" }).click();
    assert.equal(
      await page.getByRole("textbox", { name: "Download Location" }).inputValue(),
      "Downloads\\VornText",
    );
    await page.locator(".toggle-switch.premium").first().click();
    await page.getByRole("button", { name: "Change Folder" }).click();
    await toastSays(page, "Download folder updated!");
    await shot(page, "general");
    await page.getByRole("button", { name: "Open", exact: true }).click();
    await toastSays(page, "Error opening folder.");

    await page.getByRole("button", { name: "Shortcuts" }).click();
    await page.getByRole("heading", { name: "Global Shortcuts" }).waitFor();
    await shot(page, "shortcuts");

    await page.getByRole("button", { name: "Files" }).click();
    await page.getByText("Archive").waitFor();
    const names = await page
      .getByTestId("saved-files")
      .locator("span:last-child")
      .allTextContents();
    assert.deepEqual(names, [
      "Archive",
      "a very long file name that does not fit on one line of the listing at all.txt",
      "data_VornText_csv2md.md",
      "report.final_VornText_clean.md",
    ]);
    await page.waitForTimeout(3000);
    await shot(page, "files");

    // A file dropped on the preferences is kept from the web view.
    const kept = await page.evaluate(() => {
      const event = new DragEvent("drop", {
        bubbles: true,
        cancelable: true,
        dataTransfer: new DataTransfer(),
      });
      document.querySelector(".settings-content").dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(kept, true);

    const sent = app.hostCalls().map((call) => [call.cmd, call.args]);
    assert.deepEqual(
      sent.filter(([cmd]) => /^plugin:(autostart\|enable|dialog\|open|shell\|open|fs)/.test(cmd)),
      [
        ["plugin:autostart|enable", {}],
        [
          "plugin:dialog|open",
          {
            options: { directory: true, multiple: false, title: "Select Default Download Folder" },
          },
        ],
        ["plugin:shell|open", { path: "/home/u/Texts" }],
        ["plugin:fs|read_dir", { path: "/home/u/Texts" }],
      ],
    );
    assert.deepEqual(
      app.consoleErrors().filter((line) => !line.includes("no file manager")),
      [],
    );
  } finally {
    await app.close();
  }
});

test("every onboarding slide fits the 800 x 600 window whole", OPTIONS, async () => {
  const app = await openPage({ viewport: { width: 800, height: 600 } });
  try {
    const { page } = app;
    // The card's box and how far its content reaches beyond it, once the slide has settled.
    const boxes = async () => {
      await page.waitForTimeout(600);
      return page.evaluate(() => {
        const modal = document.querySelector(".onboarding-modal");
        const box = modal.getBoundingClientRect();
        const parts = [...modal.querySelectorAll("img, h2, p, button, .onboarding-icon")].map(
          (element) => element.getBoundingClientRect(),
        );
        return {
          top: Math.floor(box.top),
          bottom: Math.ceil(box.bottom),
          highest: Math.floor(Math.min(...parts.map((part) => part.top))),
          lowest: Math.ceil(Math.max(...parts.map((part) => part.bottom))),
          hidden: modal.scrollHeight - modal.clientHeight,
        };
      });
    };
    const seen = {};
    const steps = [
      "Welcome to VornText",
      "Local & Secure",
      "Cloud Mode Power",
      "Global Shortcuts Guide",
    ];
    for (const [index, name] of steps.entries()) {
      if (index > 0) await page.getByRole("button", { name: "Next" }).click();
      await page.getByRole("heading", { name }).waitFor();
      const box = await boxes();
      seen[name] =
        box.top >= 0 &&
        box.bottom <= 600 &&
        box.highest >= box.top &&
        box.lowest <= box.bottom &&
        box.hidden <= 0
          ? "fits"
          : box;
    }
    assert.deepEqual(seen, {
      "Welcome to VornText": "fits",
      "Local & Secure": "fits",
      "Cloud Mode Power": "fits",
      "Global Shortcuts Guide": "fits",
    });
  } finally {
    await app.close();
  }
});

test("onboarding to Get Started, and a reload without it", OPTIONS, async () => {
  const app = await openPage();
  try {
    const { page } = app;
    const heading = (name) => page.getByRole("heading", { name }).waitFor();
    await heading("Welcome to VornText");
    const sizes = await page.evaluate(() =>
      [...document.images]
        .filter((image) => image.alt === "Welcome")
        .map((image) => [image.naturalWidth, image.naturalHeight, image.complete]),
    );
    assert.deepEqual(sizes, [[1024, 1024, true]]);
    assert.equal(await layerOverCloseButton(page), "onboarding");
    await shot(page, "onboarding-1");
    for (const [name, file] of [
      ["Local & Secure", "onboarding-2"],
      ["Cloud Mode Power", "onboarding-3"],
      ["Global Shortcuts Guide", "onboarding-4"],
    ]) {
      await page.getByRole("button", { name: "Next" }).click();
      await heading(name);
      await shot(page, file);
    }
    await page.getByRole("button", { name: "Get Started 🚀" }).click();
    assert.equal(await page.locator(".onboarding-overlay").count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem("vorntext_onboarded")), "true");

    await page.reload();
    await page.waitForSelector(".app-wrapper");
    await page.waitForTimeout(300);
    assert.equal(await page.locator(".onboarding-overlay").count(), 0);
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

// Small offsets that are easy to lose: the summon hint 4 px below the buttons, the editor labels'
// 0.5rem below, the legal links in the default control font, "Saved Files" drawn as a section
// heading (underline and padding).
test(
  "spacing and type of the hint, the labels, the legal links and the Files heading",
  OPTIONS,
  async () => {
    const app = await openPage({
      storage: ONBOARDED,
      hostHandlers: {
        "plugin:fs|read_dir": () => [],
        "plugin:autostart|is_enabled": () => false,
      },
    });
    try {
      const { page } = app;
      await page.waitForSelector(".app-wrapper");
      const main = await page.evaluate(() => {
        const hint = [...document.querySelectorAll(".controls-bar div")].find((node) =>
          node.textContent?.startsWith("Press "),
        );
        const buttons = hint.previousElementSibling.getBoundingClientRect();
        return {
          hintGap: hint.getBoundingClientRect().top - buttons.bottom,
          labelMargins: [...document.querySelectorAll(".editor-label")].map(
            (label) => getComputedStyle(label).marginBottom,
          ),
        };
      });
      assert.deepEqual(main, { hintGap: 4, labelMargins: ["8px", "8px"] });

      await page.getByRole("button", { name: "Preferences" }).click();
      await page.getByRole("button", { name: "Files" }).click();
      const prefs = await page.evaluate(() => {
        const heading = [...document.querySelectorAll("h3")].find(
          (node) => node.textContent === "Saved Files",
        );
        const legal = [...document.querySelectorAll("button")].find(
          (node) => node.textContent === "Privacy Policy",
        );
        const plain = document.createElement("button");
        document.body.append(plain);
        const look = {
          headingBorder: getComputedStyle(heading).borderBottom,
          headingPadding: getComputedStyle(heading).paddingBottom,
          legalFont: getComputedStyle(legal).fontFamily,
          legalSize: getComputedStyle(legal).fontSize,
          plainFont: getComputedStyle(plain).fontFamily,
          plainSize: getComputedStyle(plain).fontSize,
        };
        plain.remove();
        return look;
      });
      assert.equal(prefs.headingBorder, "1px solid rgba(255, 255, 255, 0.08)");
      assert.equal(prefs.headingPadding, "8px");
      assert.equal(prefs.legalFont, prefs.plainFont);
      assert.equal(prefs.legalSize, prefs.plainSize);
    } finally {
      await app.close();
    }
  },
);
