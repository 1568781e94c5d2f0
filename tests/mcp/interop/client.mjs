// Drives quorvane-mcp with the official MCP TypeScript client over stdio:
//   node client.mjs <program> <database> <root path>
// Lists the tools, calls each one and checks its result, closes, and checks that the server ended
// by itself with status 0 within 2 s. Prints "ok" on success; any failure exits non-zero.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [program, database, root] = process.argv.slice(2);
assert.ok(program && database && root, 'usage: client.mjs <program> <database> <root path>');

const transport = new StdioClientTransport({ command: program, args: ['--database', database], stderr: 'pipe' });
let stderrText = '';
transport.stderr?.on('data', (chunk) => { stderrText += chunk; });
const client = new Client({ name: 'quorvane-interop', version: '1.0.0' });
await client.connect(transport);

assert.deepEqual(client.getServerVersion(), { name: 'quorvane', version: '0.1.1' });
assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
await client.ping();

const { tools, nextCursor } = await client.listTools();
assert.equal(nextCursor, undefined);
assert.deepEqual(tools.map((t) => t.name), [
  'storage_list_scopes', 'storage_get_structure', 'storage_analyze_scope', 'storage_compare_history',
  'storage_preview_cleanup',
]);
for (const tool of tools) {
  assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
  assert.equal(tool.annotations.readOnlyHint, true, tool.name);
}

// A successful call: one text item holding the envelope, the same envelope as structured content.
function envelopeOf(result, name) {
  assert.notEqual(result.isError, true, `${name}: ${JSON.stringify(result.content)}`);
  assert.equal(result.content.length, 1, name);
  assert.equal(result.content[0].type, 'text', name);
  const text = JSON.parse(result.content[0].text);
  assert.equal(text.schema_version, '1.0.0', name);
  assert.match(text.request_id, /^req_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/, name);
  assert.equal(typeof text.generated_at, 'string', name);
  assert.equal(result.structuredContent.request_id, text.request_id, name);
  assert.equal(typeof result.structuredContent.generated_at, 'number', name);
  return text;
}

const scopes = envelopeOf(await client.callTool({ name: 'storage_list_scopes', arguments: { include_paths: true } }),
  'storage_list_scopes');
assert.equal(scopes.data.length, 1);
assert.equal(scopes.data[0].root_path, root);
const scanID = scopes.data[0].scan_id;

const structure = envelopeOf(await client.callTool({ name: 'storage_get_structure', arguments: { scan_id: scanID } }),
  'storage_get_structure');
assert.deepEqual(structure.data.nodes.map((n) => n.node_id), ['keep', 'sub']);
assert.equal(structure.data.truncated, false);

// A roll-up is of its own kind, with its counts and no path.
const inner = envelopeOf(await client.callTool({
  name: 'storage_get_structure', arguments: { scan_id: scanID, parent_id: 'sub', include_paths: true },
}), 'storage_get_structure');
assert.equal(inner.data.nodes.length, 1);
assert.equal(inner.data.nodes[0].kind, 'roll_up');
assert.equal(inner.data.nodes[0].file_count, 3);
assert.equal(inner.data.nodes[0].path_hint, undefined);

const analysis = envelopeOf(await client.callTool({ name: 'storage_analyze_scope', arguments: { root_path: root } }),
  'storage_analyze_scope');
assert.deepEqual(analysis.data.actions.map((a) => a.action_id), ['duplicates-1', 'advisory-1', 'cache-1', 'trash-1']);

const comparison = envelopeOf(
  await client.callTool({ name: 'storage_compare_history', arguments: { root_path: root } }),
  'storage_compare_history');
assert.equal(comparison.scan_id, scanID);

const preview = envelopeOf(await client.callTool({
  name: 'storage_preview_cleanup',
  arguments: { scan_id: scanID, action_id: 'duplicates-1', keeper_target_id: 'keeper' },
}), 'storage_preview_cleanup');
assert.equal(preview.data.canonicalPath, `${root}/keep.bin`);
assert.deepEqual(preview.data.operations.map((o) => o.originalPath), [`${root}/sub/copy.bin`]);

// The keeper is for actions that keep a target; a cache or trash folder is previewed without one.
const previewTool = tools.find((t) => t.name === 'storage_preview_cleanup');
assert.deepEqual(previewTool.inputSchema.required, ['action_id']);
const cache = envelopeOf(await client.callTool({
  name: 'storage_preview_cleanup', arguments: { scan_id: scanID, action_id: 'cache-1' },
}), 'storage_preview_cleanup');
assert.deepEqual(cache.data.operations.map((o) => o.originalPath), [`${root}/cache`]);
const keeperless = await client.callTool({
  name: 'storage_preview_cleanup', arguments: { scan_id: scanID, action_id: 'duplicates-1' },
});
assert.equal(keeperless.isError, true);
assert.match(keeperless.content[0].text, /^Missing required argument: keeper_target_id\./);

// A trash's emptying keeps the plan's one operation, every key in place, and names the items it
// removes under their own key.
const trash = envelopeOf(await client.callTool({
  name: 'storage_preview_cleanup', arguments: { scan_id: scanID, action_id: 'trash-1' },
}), 'storage_preview_cleanup');
const trashFolder = `${root}/.local/share/Trash`;
assert.equal(trash.data.operations.length, 1);
assert.deepEqual(Object.keys(trash.data.operations[0]).sort(), ['affectedItems', 'id', 'logicalBytes', 'originalPath']);
assert.equal(trash.data.operations[0].originalPath, trashFolder);
assert.equal(trash.data.trashEmptying.trashFolder, trashFolder);
assert.equal(trash.data.trashEmptying.itemCount, 1);
assert.deepEqual(trash.data.trashEmptying.items.map((i) => [i.originalPath, i.itemType]),
  [[`${trashFolder}/files/thrown.txt`, 'file']]);

const unknown = await client.callTool({ name: 'storage_delete_everything', arguments: {} });
assert.equal(unknown.isError, true);
assert.deepEqual(unknown.content, [{ type: 'text', text: 'Unknown read-only storage tool: storage_delete_everything' }]);

// Closing ends the server's input; it must end by itself, with status 0, within 2 s.
const child = transport._process;
assert.ok(child, 'the transport exposes no child process');
const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
const closedAt = Date.now();
await client.close();
const { code, signal } = await ended;
const elapsed = Date.now() - closedAt;
assert.equal(signal, null, `the server was killed with ${signal}`);
assert.equal(code, 0, `the server exited with ${code}: ${stderrText}`);
assert.ok(elapsed < 2000, `the server took ${elapsed} ms to end`);
assert.equal(stderrText, '');
console.log('ok');
