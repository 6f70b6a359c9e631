// Calls the program's command bridge from the real page, the way page code does: an invoke event
// on the top document that the host's relay takes and answers with an answer event.
// Each answer is {ok: true, value} or {ok: false, error}; {taken: false} when no host took it.

// Sends every call at once and resolves to their answers, in the order of `calls`. A call is
// [command, args] or [command, args, {headers, body}] for a command with a raw body (body: text,
// sent as its UTF-8 bytes).
export function invokeManyInPage(driver, calls) {
  return driver.executeAsyncScript(function (commandCalls, done) {
    const answers = new Array(commandCalls.length);
    let open = commandCalls.length;
    const settle = (index, answer) => {
      answers[index] = answer;
      open -= 1;
      if (open === 0) done(answers);
    };
    commandCalls.forEach(([command, commandArgs, raw], index) => {
      const id = `e2e.${index}.${Math.random().toString(36).slice(2)}`;
      const listener = (event) => {
        const detail = event.detail;
        if (typeof detail !== "string") return;
        const colon = detail.indexOf(":");
        if (detail.slice(1, colon) !== id) return;
        document.removeEventListener("vorntext:answer", listener);
        const text = detail.slice(colon + 1);
        settle(
          index,
          detail[0] === "1"
            ? { ok: true, value: text === "" ? null : JSON.parse(text) }
            : { ok: false, error: text },
        );
      };
      document.addEventListener("vorntext:answer", listener);
      const message = { cmd: command, args: commandArgs ?? {} };
      if (raw?.headers) message.headers = raw.headers;
      if (raw?.body !== undefined) {
        const bytes = new TextEncoder().encode(raw.body);
        message.body = btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join(""));
      }
      const event = new CustomEvent("vorntext:invoke", {
        detail: `${id}:${JSON.stringify(message)}`,
        cancelable: true,
      });
      if (document.dispatchEvent(event)) {
        document.removeEventListener("vorntext:answer", listener);
        settle(index, { taken: false });
      }
    });
  }, calls);
}

export async function invokeInPage(driver, cmd, args = {}, raw = undefined) {
  const [answer] = await invokeManyInPage(driver, [[cmd, args, raw]]);
  return answer;
}
