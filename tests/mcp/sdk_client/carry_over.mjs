// One agent session of the official MCP client doing long work on a project
// file while `ovrane tool` changes the same items, printing what each saw as
// one JSON line.
//
//   node carry_over.mjs PATH_TO_OVRANE DIR STAND_IN_DIR
//     DIR holds t.strovel; STAND_IN_DIR is first on PATH and holds a stand-in
//     espeak-ng that writes STAND_IN_DIR/speaking when it starts and holds
//     the voice until STAND_IN_DIR/go exists.
//     - narration: the session's add_narration is held in its voice while
//       the command line moves item 0, changes its text and narrates it;
//     - direction: the session's auto_direct has done its work and waits for
//       the file, which another program holds while it writes the command
//       line's text changes (made on a copy) into place;
//     - repeated ids: the session opens DIR/r.strovel, whose items repeat
//       ids, and narrates item 2 (held in its voice again) while the command
//       line renames item 0, which had the same id.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readdirSync, readlinkSync, unlinkSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [ovrane, dir, standIn] = process.argv.slice(2);
const file = "t.strovel";
const errors = [];
const report = {};

const answer = (result) => {
  if (result.isError) throw new Error(result.content[0].text);
  const text = result.content[0].text;
  return text.startsWith("{") ? JSON.parse(text) : text;
};

// Waits for a condition that follows from events this script does not see
// (a file another process writes, a process opening a file); the deadline
// only stops a hang.
async function until(condition, what) {
  const deadline = Date.now() + 120000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(20);
  }
}

const cli = (...args) => JSON.parse(execFileSync(ovrane, ["tool", ...args], { cwd: dir, encoding: "utf8" }));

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

const transport = new StdioClientTransport({
  command: ovrane,
  args: ["--mcp", file],
  cwd: dir,
  env: { ...process.env, PATH: `${standIn}:${process.env.PATH}` },
  stderr: "inherit",
});
const client = new Client({ name: "ovrane-carry-over", version: "1.0.0" });
client.onerror = (error) => errors.push(String(error));
await client.connect(transport);
const slow = { timeout: 600000 };
const call = async (tool, args = {}) => answer(await client.callTool({ name: tool, arguments: args }, undefined, slow));

// The narration: held in the voice while the command line changes item 0.
const narrating = call("add_narration", { index: 0, text: "Welcome to the talk", model: "system" });
await until(() => existsSync(`${standIn}/speaking`), "the voice to start");
report.cli_answers = [
  cli("update_element", file, "index=0", "x=300", "y=-120"),
  cli("update_element", file, "index=0", "text=Hello again"),
];
// The same field as the session's: its later write replaces this one, and says so.
report.cli_narration = cli("add_narration", file, "index=0", "text=From the command line", "model=system");
writeFileSync(`${standIn}/go`, "");
report.narration = await narrating;
report.after_narration = cli("get_project", file);

// The direction: done, and waiting for the file while another program
// holds it and writes the command line's changes into place.
const lockPath = `${dir}/${file}.lock`;
const script = [
  "echo held",
  "read line",
  `cp ${file} b.strovel`,
  ...[1, 2, 3, 4, 5].map((i) => `"$OVRANE" tool update_element b.strovel index=${i} "text=Edited ${i}" >> b-answers.txt`),
  `mv b.strovel ${file}`,
].join(" && ");
const holder = spawn("flock", [lockPath, "-c", script], {
  cwd: dir,
  env: { ...process.env, OVRANE: ovrane },
  stdio: ["pipe", "pipe", "inherit"],
});
await new Promise((resolve) => holder.stdout.once("data", resolve));
const directing = call("auto_direct", { style: "bold" });
await until(() => holdsOpen(transport.pid, lockPath), "the session to wait for the file");
holder.stdin.end("\n");
report.holder_code = await new Promise((resolve) => holder.once("exit", resolve));
report.direction = await directing;
report.after_direction = cli("get_project", file);

// Repeated ids: the narration of the second item with an id, held in the
// voice while the command line renames the first.
report.opened = await call("open_project", { path: "r.strovel" });
unlinkSync(`${standIn}/speaking`);
unlinkSync(`${standIn}/go`);
const narratingRepeated = call("add_narration", { index: 2, text: "On the third item", model: "system" });
await until(() => existsSync(`${standIn}/speaking`), "the voice to start again");
report.repeated_rename = cli("update_element", "r.strovel", "index=0", "text=Renamed");
writeFileSync(`${standIn}/go`, "");
report.repeated_narration = await narratingRepeated;
report.after_repeated = cli("get_project", "r.strovel");

await client.close();
report.errors = errors;
process.stdout.write(JSON.stringify(report) + "\n");
