// Talks to `ovrane --mcp` through the official MCP client over standard
// input and output, and prints what it got as one JSON line.
// Usage: node client.mjs PATH_TO_OVRANE TOOL_NAME
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [ovrane, toolName] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: ovrane,
  args: ["--mcp"],
  env: { ...process.env },
  stderr: "inherit",
});
const client = new Client({ name: "ovrane-test-client", version: "1.0.0" });
await client.connect(transport);
const listed = await client.listTools();
const called = await client.callTool({ name: toolName, arguments: {} });
const unknown = await client.callTool({ name: "no_such_tool", arguments: {} });
const report = {
  server: client.getServerVersion(),
  instructions: client.getInstructions(),
  tools: listed.tools.map((tool) => tool.name),
  called,
  unknown,
};
await client.close();
process.stdout.write(JSON.stringify(report) + "\n");
