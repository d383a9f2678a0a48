// Two sessions of the official MCP client adding text items to one project
// file at the same time, each over its own transport: "stdio" starts
// `ovrane --mcp PROJECT`; "http" opens the project in a session of the
// service at ENDPOINT. Round after round both sessions send add_text at once
// and wait for both answers. Prints, per session, how many calls answered
// OK and the texts of those that failed, as one JSON line.
// Usage: node two_sessions.mjs OVRANE PROJECT ROUNDS KIND_A KIND_B [ENDPOINT]
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [ovrane, project, roundsText, kindA, kindB, endpoint] = process.argv.slice(2);
const rounds = Number(roundsText);

async function connect(kind, name) {
  const client = new Client({ name, version: "1.0.0" });
  if (kind === "stdio") {
    await client.connect(
      new StdioClientTransport({ command: ovrane, args: ["--mcp", project], env: { ...process.env }, stderr: "inherit" }),
    );
  } else {
    await client.connect(new StreamableHTTPClientTransport(new URL(endpoint)));
    const opened = await client.callTool({ name: "open_project", arguments: { path: project } });
    if (opened.isError) throw new Error("open_project: " + opened.content[0].text);
  }
  return client;
}

function firstText(result) {
  return result.content?.[0]?.text ?? "";
}

const sessions = [
  { mark: "a", client: await connect(kindA, "ovrane-session-a"), ok: 0, failures: [] },
  { mark: "b", client: await connect(kindB, "ovrane-session-b"), ok: 0, failures: [] },
];
for (let round = 0; round < rounds; ++round) {
  await Promise.all(
    sessions.map(async (session) => {
      const result = await session.client.callTool({
        name: "add_text",
        arguments: { text: `${session.mark}-${round}` },
      });
      if (result.isError) session.failures.push(firstText(result));
      else session.ok += 1;
    }),
  );
}
const report = {};
for (const session of sessions) {
  report[session.mark] = { ok: session.ok, failures: session.failures };
  await session.client.close();
}
process.stdout.write(JSON.stringify(report) + "\n");
