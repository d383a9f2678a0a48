// Talks to `ovrane serve` through the official MCP client's Streamable HTTP
// transport: connect, list the tools, call one, end the session. Prints
// what it got as one JSON line.
// Usage: node http_client.mjs ENDPOINT TOOL_NAME
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpoint, toolName] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(endpoint));
const client = new Client({ name: "ovrane-http-test-client", version: "1.0.0" });
await client.connect(transport);
const sessionId = transport.sessionId;
const listed = await client.listTools();
const called = await client.callTool({ name: toolName, arguments: {} });
await transport.terminateSession();
const report = {
  server: client.getServerVersion(),
  protocol: transport.protocolVersion ?? null,
  session: sessionId,
  after_terminate: transport.sessionId ?? null,
  tools: listed.tools.map((tool) => tool.name),
  called,
};
await client.close();
process.stdout.write(JSON.stringify(report) + "\n");
