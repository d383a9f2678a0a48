// Runs the media calls of CALLS_JSON_FILE against `ovrane --mcp` through the
// official MCP client, then exports every shape in the background and follows
// the jobs with job_status until they end, and starts one more export and
// cancels it. Prints {"results", "jobs", "cancelled", "errors"} as one line.
// Usage: node media_scenario.mjs PATH_TO_OVRANE CALLS_JSON_FILE BACKGROUND_OUT CANCELLED_OUT
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [ovrane, callsFile, backgroundOut, cancelledOut] = process.argv.slice(2);
const calls = JSON.parse(readFileSync(callsFile, "utf8"));
const transport = new StdioClientTransport({
  command: ovrane,
  args: ["--mcp"],
  env: { ...process.env },
  stderr: "inherit",
});
const client = new Client({ name: "ovrane-media-client", version: "1.0.0" });
// Anything on the server's output that isn't a JSON-RPC message lands here.
const errors = [];
client.onerror = (error) => errors.push(String(error));
await client.connect(transport);

// Exports and voices take their time on a busy machine.
const slow = { timeout: 600000 };
const call = (name, args) => client.callTool({ name, arguments: args }, undefined, slow);
const answer = (result) => {
  if (result.isError) throw new Error(result.content[0].text);
  return JSON.parse(result.content[0].text);
};

// Asks for the job's record until it leaves "running" (polling is what an
// agent does; the deadline only stops a hang).
async function follow(id) {
  const deadline = Date.now() + 8 * 60 * 1000;
  for (;;) {
    const status = answer(await call("job_status", { id }));
    if (status.state !== "running" || Date.now() > deadline) return status;
    await sleep(200);
  }
}

const results = [];
for (const each of calls) results.push(await call(each.name, each.arguments));

const started = answer(await call("export_video", { out: backgroundOut, shape: "all", quality: 360, background: true }));
const jobs = [];
for (const job of started.jobs) jobs.push({ started: job, final: await follow(job.job) });

const second = answer(await call("export_video", { out: cancelledOut, quality: 2160, background: true }));
const id = second.jobs[0].job;
const cancelling = answer(await call("cancel_job", { id }));
const cancelled = { cancelling, final: await follow(id) };

await client.close();
process.stdout.write(JSON.stringify({ results, jobs, cancelled, errors }) + "\n");
