// A plain WebSocket broadcast room: the baseline the room relay's fan-out is measured against.
// Speaks the room wire the load program uses: "join" answers "welcome"; each "say" goes to every
// member of the room as an "entry" carrying the say's id. No chain, no hashing, no storage.
//
//   PORT=0 node server.js      prints {"event":"listening","port":N} once it listens
'use strict';
const { WebSocketServer } = require('ws');

const wss = new WebSocketServer({
  host: '127.0.0.1',
  port: Number(process.env.PORT || 0),
  path: '/v1/room',
  maxPayload: 64 * 1024,
});
const rooms = new Map();

wss.on('connection', (ws) => {
  let room = null;
  let member = null;
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    let f;
    try {
      f = JSON.parse(data);
    } catch {
      return;
    }
    if (!f || typeof f !== 'object') return;
    if (f.type === 'join' && !room) {
      const id = String(f.room ?? '');
      room = rooms.get(id);
      if (!room) {
        room = { id, members: new Set(), seq: 0 };
        rooms.set(id, room);
      }
      member = { ws, name: String(f.name ?? 'Guest'), who: String(f.guest ?? '') };
      room.members.add(member);
      ws.send(JSON.stringify({ type: 'welcome', log: [], peers: [], people: [], names: [] }));
    } else if (f.type === 'say' && room) {
      const entry = {
        seq: ++room.seq,
        room: room.id,
        kind: String(f.kind || 'text'),
        name: member.name,
        who: member.who,
        at: new Date().toISOString(),
        text: String(f.text ?? ''),
      };
      const out = JSON.stringify({ type: 'entry', id: String(f.id ?? ''), entry, peers: [] });
      for (const m of room.members) m.ws.send(out);
    }
  });
  ws.on('close', () => {
    if (!room) return;
    room.members.delete(member);
    if (room.members.size === 0) rooms.delete(room.id);
  });
});

wss.on('listening', () => {
  console.log(JSON.stringify({ event: 'listening', port: wss.address().port }));
});

process.on('SIGTERM', () => {
  wss.close();
  process.exit(0);
});
