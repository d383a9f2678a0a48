// Runs a list of tool calls against `ovrane --mcp` through the official MCP
// client over standard input and output, one after another in one session,
// and prints every result as one JSON line.
// Usage: node scenario.mjs PATH_TO_OVRANE CALLS_JSON_FILE
import { readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [ovrane, callsFile] = process.argv.slice(2);
const calls = JSON.parse(readFileSync(callsFile, "utf8"));
const transport = new StdioClientTransport({
  command: ovrane,
  args: ["--mcp"],
  env: { ...process.env },
  stderr: "inherit",
});
const client = new Client({ name: "ovrane-scenario-client", version: "1.0.0" });
await client.connect(transport);
const results = [];
for (const call of calls) {
  results.push(await client.callTool({ name: call.name, arguments: call.arguments }));
}
await client.close();
process.stdout.write(JSON.stringify(results) + "\n");
