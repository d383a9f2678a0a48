// Two sessions of the official MCP client and the command line on one project
// file, printing what each saw as one JSON line.
//
//   node one_file.mjs PATH_TO_OVRANE DIR
//     Two `ovrane --mcp t.strovel` sessions started in DIR and `ovrane tool`
//     runs on the same file: what one adds, the other's reads show at once;
//     a save that names the session's own file, however spelled, keeps the
//     other's items; after both add at once, both views are the file; and a
//     call cancelled while another program holds the file is never applied.
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readlinkSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [ovrane, dir] = process.argv.slice(2);
const file = "t.strovel";
const errors = [];

const answer = (result) => {
  if (result.isError) throw new Error(result.content[0].text);
  const text = result.content[0].text;
  return text.startsWith("{") ? JSON.parse(text) : text;
};
const texts = (project) => project.items.map((entry) => entry.item.text);

// Waits for a condition that follows from events this script does not see
// (a process opening a file); the deadline only stops a hang.
async function until(condition, what) {
  const deadline = Date.now() + 120000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(20);
  }
}

const cli = (...args) => execFileSync(ovrane, ["tool", ...args], { cwd: dir, encoding: "utf8" });

async function session(name) {
  const transport = new StdioClientTransport({
    command: ovrane,
    args: ["--mcp", file],
    cwd: dir,
    env: { ...process.env },
    stderr: "inherit",
  });
  const client = new Client({ name, version: "1.0.0" });
  client.onerror = (error) => errors.push(String(error));
  await client.connect(transport);
  const call = async (tool, args = {}, options) => answer(await client.callTool({ name: tool, arguments: args }, undefined, options));
  return { client, transport, call };
}

// Whether the process has the file open.
function holdsOpen(pid, path) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`) === path;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

cli("create_project", `path=${file}`);
const a = await session("ovrane-a");
const b = await session("ovrane-b");
const report = {};

// Fresh reads.
await a.call("add_text", { text: "A1" });
report.b_sees_after_a_adds = texts(await b.call("get_project"));
report.b_review = await b.call("review_production");
cli("add_text", file, "text=C1");
report.a_sees_after_cli_adds = texts(await a.call("get_project"));

// Saves naming the session's own file.
report.saves = [];
let round = 0;
for (const spelling of [file, `./${file}`, `${dir}/${file}`]) {
  round += 1;
  await b.call("add_text", { text: `B-${round}` });
  await a.call("add_text", { text: `A-${round}` });
  const saved = await a.call("save_project", { path: spelling });
  report.saves.push({ spelling, saved: saved.saved, file: texts(JSON.parse(cli("get_project", file))) });
}

// Both at once: their views end up as the file.
const each = 10;
for (let i = 0; i < each; ++i)
  await Promise.all([a.call("add_text", { text: `a-${i}` }), b.call("add_text", { text: `b-${i}` })]);
report.together = {
  a: (await a.call("get_project")).items.length,
  b: (await b.call("get_project")).items.length,
  file: JSON.parse(cli("get_project", file)).items.length,
};

// Cancelled while waiting for the file: another program holds its lock.
const lockPath = `${dir}/${file}.lock`;
const holder = spawn("flock", [lockPath, "-c", "echo held; read line"], { cwd: dir, stdio: ["pipe", "pipe", "inherit"] });
await new Promise((resolve) => holder.stdout.once("data", resolve));
const abort = new AbortController();
const late = a
  .call("add_text", { text: "Late" }, { signal: abort.signal, timeout: 600000 })
  .then(
    () => "answered",
    (error) => `rejected: ${error.message}`,
  );
await until(() => holdsOpen(a.transport.pid, lockPath), "the session to wait for the file");
abort.abort("took too long");
report.late_outcome = await late;
holder.stdin.end("\n");
await new Promise((resolve) => holder.once("exit", resolve));
await a.call("add_text", { text: "After" });
report.after_cancel = {
  a: texts(await a.call("get_project")),
  file: texts(JSON.parse(cli("get_project", file))),
};

await a.client.close();
await b.client.close();
report.errors = errors;
process.stdout.write(JSON.stringify(report) + "\n");
