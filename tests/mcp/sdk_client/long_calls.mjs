// Long tool calls through the official MCP client, printing what happened as
// one JSON line.
//
//   node long_calls.mjs stdio PATH_TO_OVRANE DIR
//     One session over standard input and output: an export followed with
//     progress notifications; a long export cancelled once its frames flow
//     (ping answered meanwhile, ffmpeg looked for before and after); a last
//     long export left running when the client closes its end.
//   node long_calls.mjs http ENDPOINT DIR
//     Six sessions each start a long export; once all six are under way,
//     /health, a seventh session's initialize, ping, listing and get_status
//     are timed; then the six are cancelled.
//   node long_calls.mjs http-progress ENDPOINT DIR
//     One session over Streamable HTTP: an export followed with progress
//     notifications, then a long export cancelled once its frames flow.
//   node long_calls.mjs http-end ENDPOINT DIR
//     A session of the service is ended (DELETE) while its long export
//     writes; then, while two other sessions' exports write, the service is
//     sent SIGTERM. Temporary files and ffmpeg are looked for after each.
//   node long_calls.mjs http-early-cancel ENDPOINT DIR
//     One session over Streamable HTTP: render_frame, export_video and
//     add_narration each aborted at once, their request held back until the
//     cancellation has been answered, so the server reads the cancellation
//     first; then each called again, not aborted. The folder's names and the
//     project's bytes are looked at after each.
//   node long_calls.mjs stdio-term PATH_TO_OVRANE DIR
//     One session over standard input and output: the server is sent
//     SIGTERM while a long export writes; temporary files and ffmpeg are
//     looked for once it has ended.
//   node long_calls.mjs card-cancel PATH_TO_OVRANE DIR CARD_CACHE
//     One session over standard input and output: a card with a long
//     animation is cancelled while its frames are captured; meanwhile
//     `ovrane tool add_text` changes the same file.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [mode, target, dir, cardCache] = process.argv.slice(2);
const run = promisify(execFile);
const errors = [];
// Once this script cancels calls and closes sessions, requests still on their
// way are cut short by the client itself: the fetch its own abort stopped
// fails with an AbortError, whether or not the server has answered yet on a
// busy machine. Those say nothing about the server and are kept apart;
// anything else, and any AbortError before the script cancelled, is an error.
const clientAborts = [];
let cancelling = false;
const clientAbort = (error) =>
  error?.name === "AbortError" || /^SSE stream disconnected: AbortError\b/.test(error?.message ?? "");
// The client runs notification handlers a step after it takes a response, so
// the last progress update, written just before the answer and read with it,
// reaches it once the call is over: it drops that update as one of an
// unknown token and says so (a race of the client's own, which no server can
// avoid). The same goes for an update already on its way when the client
// cancelled the call. Such words about a call the server had answered, or
// the client had cancelled, are kept apart too.
const lateProgress = [];
const answeredIds = new Set();
const cancelledIds = new Set();
const lateProgressFor = (error) => {
  const said = /^Error: Received a progress notification for an unknown token: (.*)$/s.exec(String(error));
  if (!said) return false;
  try {
    const token = JSON.parse(said[1]).params.progressToken;
    return answeredIds.has(token) || cancelledIds.has(token);
  } catch {
    return false;
  }
};
const noteError = (error) =>
  (cancelling && clientAbort(error) ? clientAborts : lateProgressFor(error) ? lateProgress : errors).push(String(error));

// Sees every message from the server as it arrives, before the client
// handles it (the answered ids, and what `onWire` wants when set), and the
// cancellations the client sends.
let onWire = null;
function watchWire(transport) {
  const handle = transport.onmessage;
  transport.onmessage = (message, extra) => {
    if (message.id !== undefined && message.method === undefined) answeredIds.add(message.id);
    onWire?.(message);
    handle?.(message, extra);
  };
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    if (message.method === "notifications/cancelled") cancelledIds.add(message.params?.requestId);
    return send(message, options);
  };
}

const answer = (result) => {
  if (result.isError) throw new Error(result.content[0].text);
  return JSON.parse(result.content[0].text);
};

// The processes below `pid`, with their program names.
function descendants(pid) {
  const found = [];
  const walk = (parent) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = "";
      try {
        children = readFileSync(`/proc/${parent}/task/${task}/children`, "utf8");
      } catch {
        continue;
      }
      for (const child of children.split(" ").filter((word) => word.length > 0)) {
        let name = "";
        try {
          name = readFileSync(`/proc/${child}/comm`, "utf8").trim();
        } catch {
          continue;
        }
        found.push({ pid: Number(child), name });
        walk(child);
      }
    }
  };
  walk(pid);
  return found;
}
const ffmpegs = (pid) => descendants(pid).filter((process) => process.name === "ffmpeg");

// Waits for a condition that follows from events this script does not see
// (a file appearing, a process ending); the deadline only stops a hang.
async function until(condition, what) {
  const deadline = Date.now() + 120000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(20);
  }
}

const parts = () => readdirSync(dir).filter((name) => name.includes(".part"));

// A project with one text item that stays on the board for `secs` seconds.
const projectCalls = (path, secs) => [
  ["create_project", { path, title: "Long" }],
  ["set_scene", { end_hold_secs: 0.2, zoom_out_at_end: false }],
  ["add_text", { text: "Hold", draw_secs: 0.4, pause_secs: secs, move_secs: 0.2 }],
];

// An export whose every progress notification before its answer is kept,
// as the server sent them (watchWire: the client's own `onprogress` may miss
// the last). It is the only call under way meanwhile.
async function followedExport(call, out) {
  const progress = [];
  let answered = false;
  onWire = (message) => {
    if (message.id !== undefined && message.method === undefined) answered = true;
    if (answered || message.method !== "notifications/progress") return;
    const { progressToken, ...update } = message.params;
    progress.push(update);
  };
  try {
    const followed = answer(
      await call("export_video", { out, quality: 360 }, {
        // Asks for progress; what it reports is taken off the wire above.
        onprogress: () => {},
        resetTimeoutOnProgress: true,
        timeout: 600000,
      }),
    );
    return { followed, progress };
  } finally {
    onWire = null;
  }
}

// A long export that can be aborted: `flowing` settles once its first frame
// is told, `settled` says whether the call has ended, `outcome` how.
function cancellableExport(call, out) {
  const abort = new AbortController();
  let framesFlowing;
  const flowing = new Promise((resolve) => (framesFlowing = resolve));
  const running = { abort, flowing, settled: false };
  running.outcome = call("export_video", { out, quality: 360 }, {
    signal: abort.signal,
    timeout: 600000,
    onprogress: (update) => {
      if (update.progress >= 1) framesFlowing();
    },
  })
    .then(
      () => "answered",
      (error) => `rejected: ${error.message}`,
    )
    .finally(() => (running.settled = true));
  return running;
}

async function timed(work) {
  const start = performance.now();
  const value = await work();
  return { ms: performance.now() - start, value };
}

async function stdio() {
  const transport = new StdioClientTransport({
    command: target,
    args: ["--mcp"],
    env: { ...process.env },
    stderr: "inherit",
  });
  const client = new Client({ name: "ovrane-long-calls", version: "1.0.0" });
  client.onerror = noteError;
  await client.connect(transport);
  watchWire(transport);
  const server = transport.pid;
  const call = (name, args, options) => client.callTool({ name, arguments: args }, undefined, options);
  for (const [name, args] of projectCalls(`${dir}/short.strovel`, 2)) answer(await call(name, args));

  const { followed, progress } = await followedExport(call, `${dir}/followed.mp4`);
  const followedErrors = errors.length;

  // Cancelled: once frames flow, ping and the listing are asked for, ffmpeg
  // looked for, and the call aborted (the client sends
  // notifications/cancelled). The next call on the session is answered only
  // once the cancelled one has ended.
  for (const [name, args] of projectCalls(`${dir}/long.strovel`, 120)) answer(await call(name, args));
  const cancelled = cancellableExport(call, `${dir}/cancelled.mp4`);
  await cancelled.flowing;
  const ping = await timed(() => client.ping());
  const listing = await timed(() => client.listTools());
  // Two minutes of video are far from done: a server that queued these
  // behind the export would have answered them only once it had ended.
  const answeredWhileRunning = !cancelled.settled;
  // The first frame can be told before the encoder has started its ffmpeg.
  await until(() => ffmpegs(server).length > 0, "the export's ffmpeg to start");
  const ffmpegWhileRunning = ffmpegs(server).length;
  const partsWhileRunning = parts();
  cancelling = true;
  cancelled.abort.abort("changed my mind");
  const outcome = await cancelled.outcome;
  const after = answer(await call("get_status", {}));
  const ffmpegAfter = ffmpegs(server);
  const partsAfter = parts();

  // Left running: the client closes its end while frames flow.
  let closing;
  const closeWhenFlowing = new Promise((resolve) => (closing = resolve));
  const abandoned = call("export_video", { out: `${dir}/abandoned.mp4`, quality: 360 }, {
    timeout: 600000,
    onprogress: (update) => {
      if (update.progress >= 1) closing();
    },
  }).catch(() => "closed");
  await closeWhenFlowing;
  const partsBeforeClose = parts();
  const closed = await timed(() => client.close());
  await abandoned;
  return {
    followed,
    progress,
    followed_errors: followedErrors,
    cancelled: {
      outcome,
      ping_ms: ping.ms,
      list_ms: listing.ms,
      answered_while_running: answeredWhileRunning,
      tools: listing.value.tools.length,
      ffmpeg_while_running: ffmpegWhileRunning,
      parts_while_running: partsWhileRunning,
      status_app: after.app,
      ffmpeg_after: ffmpegAfter,
      parts_after: partsAfter,
    },
    abandoned: { parts_before_close: partsBeforeClose, close_ms: closed.ms, parts_after: parts() },
  };
}

async function http() {
  const endpoint = new URL(target);
  const health = async () => (await fetch(new URL("/health", endpoint))).json();
  const connect = async (name) => {
    const transport = new StreamableHTTPClientTransport(endpoint);
    const client = new Client({ name, version: "1.0.0" });
    client.onerror = noteError;
    await client.connect(transport);
    return { client, transport };
  };

  const busy = [];
  for (let i = 0; i < 6; ++i) {
    const session = await connect(`busy-${i}`);
    for (const [name, args] of projectCalls(`${dir}/busy-${i}.strovel`, 120))
      answer(await session.client.callTool({ name, arguments: args }));
    busy.push(session);
  }
  const aborts = busy.map(() => new AbortController());
  const exports = busy.map(({ client }, i) =>
    client
      .callTool({ name: "export_video", arguments: { out: `${dir}/busy-${i}.mp4`, quality: 720 } }, undefined, {
        signal: aborts[i].signal,
        timeout: 600000,
      })
      .then(
        () => "answered",
        (error) => `rejected: ${error.message}`,
      ),
  );
  // Each export makes its temporary file before anything slow.
  await until(() => parts().length === 6, "six exports to start");

  const measured = {};
  const first = await timed(health);
  measured.health_ms = [first.ms];
  for (let i = 0; i < 4; ++i) measured.health_ms.push((await timed(health)).ms);
  const pid = first.value.pid;
  measured.sessions = first.value.sessions;
  const seventh = await timed(() => connect("seventh"));
  measured.initialize_ms = seventh.ms;
  measured.ping_ms = (await timed(() => seventh.value.client.ping())).ms;
  measured.list_ms = (await timed(() => seventh.value.client.listTools())).ms;
  const status = await timed(async () => answer(await seventh.value.client.callTool({ name: "get_status", arguments: {} })));
  measured.get_status_ms = status.ms;
  measured.status_service = status.value.service;
  measured.ffmpeg_while_running = ffmpegs(pid).length;
  measured.parts_while_running = parts().length;

  cancelling = true;
  for (const abort of aborts) abort.abort("enough");
  measured.outcomes = await Promise.all(exports);
  // A cancelled export kills its ffmpeg before it removes its file.
  await until(() => parts().length === 0, "the cancelled exports to remove their files");
  measured.ffmpeg_after = ffmpegs(pid);
  measured.videos = readdirSync(dir).filter((name) => name.endsWith(".mp4"));
  await seventh.value.transport.terminateSession();
  for (const { client, transport } of busy) {
    await transport.terminateSession();
    await client.close();
  }
  await seventh.value.client.close();
  return measured;
}

async function httpProgress() {
  const endpoint = new URL(target);
  const pid = (await (await fetch(new URL("/health", endpoint))).json()).pid;
  const transport = new StreamableHTTPClientTransport(endpoint);
  const client = new Client({ name: "ovrane-http-progress", version: "1.0.0" });
  client.onerror = noteError;
  await client.connect(transport);
  watchWire(transport);
  const call = (name, args, options) => client.callTool({ name, arguments: args }, undefined, options);
  for (const [name, args] of projectCalls(`${dir}/short.strovel`, 2)) answer(await call(name, args));

  const { followed, progress } = await followedExport(call, `${dir}/followed.mp4`);

  for (const [name, args] of projectCalls(`${dir}/long.strovel`, 120)) answer(await call(name, args));
  const cancelled = cancellableExport(call, `${dir}/cancelled.mp4`);
  await cancelled.flowing;
  await until(() => ffmpegs(pid).length > 0, "the export's ffmpeg to start");
  const ffmpegWhileRunning = ffmpegs(pid).length;
  const partsWhileRunning = parts();
  cancelling = true;
  cancelled.abort.abort("changed my mind");
  const outcome = await cancelled.outcome;
  // The next call on the session runs once the cancelled one has ended.
  const after = answer(await call("get_project", {}));
  await until(() => parts().length === 0, "the cancelled export to remove its file");
  const report = {
    followed,
    progress,
    cancelled: {
      outcome,
      ffmpeg_while_running: ffmpegWhileRunning,
      parts_while_running: partsWhileRunning,
      items_after: after.items.length,
      ffmpeg_after: ffmpegs(pid),
      parts_after: parts(),
    },
  };
  await transport.terminateSession();
  await client.close();
  return report;
}

// Whether the process has ended (a zombie waiting for its parent counts).
function ended(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const state = stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
    return state === "Z" || state === "X";
  } catch {
    return true;
  }
}

async function httpEnd() {
  const endpoint = new URL(target);
  const pid = (await (await fetch(new URL("/health", endpoint))).json()).pid;
  const startExport = async (name) => {
    const transport = new StreamableHTTPClientTransport(endpoint);
    const client = new Client({ name, version: "1.0.0" });
    await client.connect(transport);
    for (const [tool, args] of projectCalls(`${dir}/${name}.strovel`, 120))
      answer(await client.callTool({ name: tool, arguments: args }));
    // The session or the service ends before the export does.
    const running = { settled: false };
    running.outcome = client
      .callTool({ name: "export_video", arguments: { out: `${dir}/${name}.mp4`, quality: 360 } }, undefined, {
        timeout: 600000,
      })
      .then(
        (result) => (result.isError ? `error: ${result.content[0].text}` : "answered"),
        (error) => `rejected: ${error.message}`,
      )
      .finally(() => (running.settled = true));
    return { client, transport, running };
  };

  // The answer to DELETE comes once the session's export has stopped, and
  // the export's own request is answered as cancelled, so a client waiting
  // on it isn't left waiting.
  const doomed = await startExport("ended-session");
  await until(() => parts().length === 1, "the export to start");
  const partsBeforeDelete = parts();
  await doomed.transport.terminateSession();
  await until(() => doomed.running.settled, "the ended session's export call to be answered");
  const report = {
    session: {
      parts_before: partsBeforeDelete,
      parts_after: parts(),
      ffmpeg_after: ffmpegs(pid),
      outcome: await doomed.running.outcome,
    },
  };
  await doomed.client.close().catch(() => {});

  // SIGTERM stops every call before the service ends.
  await startExport("stopped-1");
  await startExport("stopped-2");
  await until(() => parts().length === 2, "both exports to start");
  const partsBeforeSignal = parts();
  process.kill(pid, "SIGTERM");
  await until(() => ended(pid), "the service to end");
  report.service = {
    parts_before: partsBeforeSignal,
    parts_after: parts(),
    videos: readdirSync(dir).filter((name) => name.endsWith(".mp4")),
  };
  return report;
}

async function cardCancel() {
  const transport = new StdioClientTransport({
    command: target,
    args: ["--mcp"],
    env: { ...process.env },
    stderr: "inherit",
  });
  const client = new Client({ name: "ovrane-card-cancel", version: "1.0.0" });
  client.onerror = noteError;
  await client.connect(transport);
  const call = (name, args, options) => client.callTool({ name, arguments: args }, undefined, options);
  answer(await call("create_project", { path: `${dir}/card.strovel`, title: "Card" }));
  answer(await call("add_text", { text: "Hold" }));
  const before = answer(await call("get_project", {}));
  const cache = () => {
    try {
      return readdirSync(cardCache);
    } catch {
      return [];
    }
  };
  const staging = () => cache().filter((name) => name.endsWith(".part"));
  const framesStaged = () =>
    staging().reduce((count, name) => {
      try {
        return count + readdirSync(`${cardCache}/${name}`).filter((file) => file.endsWith(".png")).length;
      } catch {
        return count;
      }
    }, 0);
  const published = cache().filter((name) => !name.endsWith(".part"));

  // Thirty seconds of animation: 751 frames to capture.
  const abort = new AbortController();
  let settled = false;
  const cancelled = call(
    "add_html",
    {
      html: '<div class="slow">Slowly</div>',
      css: "@keyframes grow { from { opacity: 0 } to { opacity: 1 } } .slow { font-size: 80px; animation: grow 30s linear }",
    },
    { signal: abort.signal, timeout: 600000 },
  )
    .then(
      () => "answered",
      (error) => `rejected: ${error.message}`,
    )
    .finally(() => (settled = true));
  await until(() => framesStaged() >= 2, "the card's frames to be captured");
  // The command line changes the same file while the card renders: the
  // render holds nothing, so it is done before the render is.
  const cliItems = JSON.parse(
    (await run(target, ["tool", "add_text", `${dir}/card.strovel`, "text=From the command line"], { encoding: "utf8" }))
      .stdout,
  );
  const cliWhileRunning = !settled;
  cancelling = true;
  abort.abort("changed my mind");
  const outcome = await cancelled;
  const after = answer(await call("get_project", {}));
  const report = {
    outcome,
    cli_added_index: cliItems.added_index,
    cli_while_running: cliWhileRunning,
    items_before: before.items.length,
    items_after: after.items.length,
    texts_after: after.items.map((entry) => entry.item.text ?? entry.item.type),
    staging_after: staging(),
    published_before: published,
    published_after: cache().filter((name) => !name.endsWith(".part")),
  };
  await client.close();
  return report;
}

// SIGTERM to `ovrane --mcp` while an export writes and the client keeps its
// end open: the export is stopped, and so removes its temporary file and its
// ffmpeg, before the server ends by the signal.
async function stdioTerm() {
  const transport = new StdioClientTransport({
    command: target,
    args: ["--mcp"],
    env: { ...process.env },
    stderr: "inherit",
  });
  const client = new Client({ name: "ovrane-stdio-term", version: "1.0.0" });
  await client.connect(transport);
  const server = transport.pid;
  const call = (name, args, options) => client.callTool({ name, arguments: args }, undefined, options);
  for (const [name, args] of projectCalls(`${dir}/long.strovel`, 120)) answer(await call(name, args));
  const running = call("export_video", { out: `${dir}/signalled.mp4`, quality: 360 }, { timeout: 600000 }).catch(
    () => "ended",
  );
  await until(() => parts().length === 1 && ffmpegs(server).length > 0, "the export to write");
  const partsBefore = parts();
  const ffmpegBefore = ffmpegs(server).map((process) => process.pid);
  process.kill(server, "SIGTERM");
  await until(() => ended(server), "the server to end");
  await until(() => ffmpegBefore.every((pid) => ended(pid)), "the export's ffmpeg to end");
  const report = {
    parts_before: partsBefore,
    parts_after: parts(),
    videos: readdirSync(dir).filter((name) => name.endsWith(".mp4")),
  };
  await running;
  await client.close().catch(() => {});
  return report;
}

async function httpEarlyCancel() {
  const endpoint = new URL(target);
  // Every POST the transport makes goes through here: a tools/call request
  // the script is aborting waits until the cancellation it sends has been
  // answered, and the script can wait for every request to be answered.
  const inFlight = new Set();
  let aborting = null;
  const heldFetch = (url, init) => {
    const body = typeof init?.body === "string" ? JSON.parse(init.body) : {};
    const sent = (async () => {
      if (aborting && body.method === "tools/call") {
        const { abort, cancelAnswered } = aborting;
        aborting = null;
        abort.abort("changed my mind");
        await cancelAnswered;
      }
      const response = await fetch(url, init);
      if (body.method === "notifications/cancelled") cancellationAnswered(response.status);
      return response;
    })();
    inFlight.add(sent);
    sent.then(
      () => inFlight.delete(sent),
      () => inFlight.delete(sent),
    );
    return sent;
  };
  let cancellationAnswered = () => {};
  const allAnswered = async () => {
    while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
  };

  const transport = new StreamableHTTPClientTransport(endpoint, { fetch: heldFetch });
  const client = new Client({ name: "ovrane-http-early-cancel", version: "1.0.0" });
  client.onerror = noteError;
  await client.connect(transport);
  const call = (name, args, options) => client.callTool({ name, arguments: args }, undefined, options);
  const project = `${dir}/talk.strovel`;
  for (const [name, args] of projectCalls(project, 0.2)) answer(await call(name, args));

  const rows = [
    ["render_frame", { out: `${dir}/still.png` }],
    ["export_video", { out: `${dir}/talk.mp4`, quality: 360 }],
    ["add_narration", { index: 0, text: "Hello there", model: "system" }],
  ];
  const names = () => readdirSync(dir).sort();
  const report = {};
  for (const [name, args] of rows) {
    const namesBefore = names();
    const projectBefore = readFileSync(project, "latin1");
    const abort = new AbortController();
    const cancelAnswered = new Promise((resolve) => (cancellationAnswered = resolve));
    aborting = { abort, cancelAnswered };
    const outcome = await call(name, args, { signal: abort.signal }).then(
      () => "answered",
      (error) => `rejected: ${error.message}`,
    );
    const cancelStatus = await cancelAnswered;
    // The call's own request is answered once the call has ended.
    await allAnswered();
    const after = {
      outcome,
      cancel_status: cancelStatus,
      names_before: namesBefore,
      names_after: names(),
      project_unchanged: readFileSync(project, "latin1") === projectBefore,
    };
    const again = await call(name, args);
    after.again_error = again.isError;
    after.names_again = names();
    report[name] = after;
  }
  await transport.terminateSession();
  await client.close();
  return report;
}

const modes = { stdio, "stdio-term": stdioTerm, http, "http-progress": httpProgress, "http-end": httpEnd,
  "http-early-cancel": httpEarlyCancel, "card-cancel": cardCancel };
const report = await modes[mode]();
report.errors = errors;
report.client_aborts = clientAborts;
report.late_progress = lateProgress;
process.stdout.write(JSON.stringify(report) + "\n");
