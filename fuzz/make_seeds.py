#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets into fuzz/corpus/<target>/.

The packets, frames and documents follow the readers' tests (the mDNS writer of
tests/support, the frames of the channel's tests, the JSON cases of the model
tests). The demo server's answers (json_*/demo-*.json, lrc/demo-*.lrc) are not
made here: they were saved from a running demo server.
"""
import os
import struct

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')

def put(target, name, data):
    d = os.path.join(root, target); os.makedirs(d, exist_ok=True)
    if isinstance(data, str): data = data.encode()
    open(os.path.join(d, name), 'wb').write(data)

# ---- mDNS
class W:
    def __init__(s, id=0, flags=0x8400, compress=True):
        s.id, s.flags, s.compress = id, flags, compress
        s.q = s.an = s.ar = 0; s.inadd = False; s.body = b''; s.suffixes = {}
    def name(s, dotted):
        labels = dotted.split('.')
        for i in range(len(labels)):
            suffix = '.'.join(labels[i:]).lower()
            if s.compress and suffix in s.suffixes:
                s.body += struct.pack('>H', 0xC000 | s.suffixes[suffix]); return
            off = 12 + len(s.body)
            if off < 0x3FFF: s.suffixes.setdefault(suffix, off)
            l = labels[i].encode(); s.body += bytes([len(l)]) + l
        s.body += b'\0'
    def question(s, n, t):
        s.name(n); s.body += struct.pack('>HH', t, 1); s.q += 1; return s
    def additional(s): s.inadd = True; return s
    def rec(s, n, t, ttl, data, cls=0x8001):
        s.name(n); s.body += struct.pack('>HHIH', t, cls, ttl, 0); at = len(s.body)
        data(); ln = len(s.body) - at
        s.body = s.body[:at-2] + struct.pack('>H', ln) + s.body[at:]
        if s.inadd: s.ar += 1
        else: s.an += 1
        return s
    def ptr(s, n, target, ttl=120): return s.rec(n, 12, ttl, lambda: s.name(target), 0x0001)
    def srv(s, n, host, port, ttl=120):
        def d(): s.body += struct.pack('>HHH', 0, 0, port); s.name(host)
        return s.rec(n, 33, ttl, d)
    def txt(s, n, texts, ttl=4500):
        def d():
            for t in texts: s.body += bytes([len(t)]) + t
        return s.rec(n, 16, ttl, d)
    def a(s, n, addr, ttl=120):
        def d(): s.body += bytes(int(x) for x in addr.split('.'))
        return s.rec(n, 1, ttl, d)
    def aaaa(s, n, raw16, ttl=120):
        def d(): s.body += raw16
        return s.rec(n, 28, ttl, d)
    def packet(s):
        return struct.pack('>HHHHHH', s.id, s.flags, s.q, s.an, 0, s.ar) + s.body

svc = '_googlecast._tcp.local'
salon = 'Chromecast-4f3c._googlecast._tcp.local'
def salonAnswer(compress):
    return W(0, 0x8400, compress).ptr(svc, salon).additional() \
        .srv(salon, '4f3c-uuid.local', 8009).txt(salon, [b'id=4f3c', b'fn=Salon', b'md=Chromecast']) \
        .a('4f3c-uuid.local', '192.168.1.20').packet()
put('mdns', 'salon-compressed', salonAnswer(True))
put('mdns', 'salon-plain', salonAnswer(False))
put('mdns', 'legacy-unicast', W(0x1234).question(svc, 12).ptr(svc, salon).packet())
put('mdns', 'hand-compressed', bytes.fromhex(
    "000084000000000100000003"
    "0b5f676f6f676c6563617374045f746370056c6f63616c00" "000c0001000000780008" "0553616c6f6ec00c"
    "c02e" "00218001000000780 00d".replace(' ', '') + "000000001f49" "04686f7374c01d"
    "c02e" + "001080010000119400 0f".replace(' ', '') + "0569643d6162" "08666e3d53616c6f6e"
    "c048" + "000180010000007800 04".replace(' ', '') + "c0a80114"))
cuisine = 'Cuisine._googlecast._tcp.local'
put('mdns', 'two-receivers-aaaa-goodbye',
    W(0).ptr(svc, salon).ptr(svc, cuisine).ptr(svc, 'Old._googlecast._tcp.local', 0).additional()
    .srv(salon, 'salon.local', 8009).txt(salon, [b'id=aa', b'fn=Salon \xc3\xa9t\xc3\xa9', b'ca=4101', b'flag'])
    .aaaa('salon.local', bytes.fromhex('fe800000000000000000000000000001'))
    .srv(cuisine, 'cuisine.local', 8010).txt(cuisine, [b'ID=bb', b'Id=cc', b'=x', b'fn='])
    .a('cuisine.local', '10.0.0.7').packet())
put('mdns', 'subtype', W(0).ptr('_233637DE._sub.' + svc, salon).additional()
    .srv(salon, 'h.local', 8009).txt(salon, [b'id=1']).a('h.local', '10.0.0.1').packet())

# ---- Cast frames
def field(tag, value):
    out = bytes([tag])
    n = len(value)
    while True:
        b = n & 0x7F; n >>= 7
        out += bytes([b | (0x80 if n else 0)])
        if not n: break
    return out + value
def message(src, dst, ns, payload=None, binary=None):
    body = b'\x08\x00' + field(0x12, src) + field(0x1a, dst) + field(0x22, ns)
    if binary is not None:
        body += b'\x28\x01' + field(0x3a, binary)
    else:
        body += b'\x28\x00' + field(0x32, payload)
    return body
def frame(body): return struct.pack('>I', len(body)) + body
hb = b'urn:x-cast:com.google.cast.tp.heartbeat'
ping = message(b'receiver-0', b'sender-0', hb, b'{"type":"PING"}')
status = message(b'receiver-0', b'sender-0', b'urn:x-cast:com.google.cast.receiver',
    b'{"requestId":1,"status":{"applications":[{"appId":"CC1AD845","displayName":"Default Media Receiver",'
    b'"namespaces":[{"name":"urn:x-cast:com.google.cast.media"}],"sessionId":"7E2F","transportId":"web-5"}],'
    b'"volume":{"level":0.5,"muted":false}},"type":"RECEIVER_STATUS"}')
media = message(b'web-5', b'*', b'urn:x-cast:com.google.cast.media',
    b'{"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"PLAYING","currentTime":12.5,'
    b'"media":{"contentId":"http://192.168.1.10:40000/abc/media.mp3","duration":42.0}}],"requestId":0}')
close = message(b'receiver-0', b'sender-0', b'urn:x-cast:com.google.cast.tp.connection', b'{"type":"CLOSE"}')
auth = message(b'receiver-0', b'sender-0', b'urn:x-cast:com.google.cast.tp.deviceauth', binary=b'\x0a\x02\x08\x01')
# The harness takes its cut points from the end of the input: one count byte
# (0..8), then three bytes per cut. A trailing zero byte means "one read".
put('cast_frame', 'ping', frame(ping) + b'\x00')
put('cast_frame', 'status-and-media', frame(status) + frame(media) + b'\x00')
put('cast_frame', 'close-and-binary', frame(close) + frame(auth) + b'\x00')
put('cast_frame', 'ping-split', frame(ping) + frame(ping) + b'\x00\x00\x05' + b'\x00\x00\x02' + b'\x02')
put('cast_frame', 'partial', frame(media)[:-10] + b'\x00')
put('cast_frame', 'oversized-length', struct.pack('>I', 65537) + b'x' * 8 + b'\x00')

# ---- Cast proxy request heads
put('proxy_request_head', 'get-range',
    'GET /0123456789abcdef0123456789abcdef/media.mp3 HTTP/1.1\r\nHost: 192.168.1.10:40000\r\n'
    'User-Agent: Mozilla/5.0 (CrKey armv7l 1.56.500000)\r\nAccept: */*\r\nOrigin: https://www.gstatic.com\r\n'
    'Range: bytes=0-\r\nAccept-Encoding: identity\r\n\r\n')
put('proxy_request_head', 'head-query',
    'HEAD /0123456789abcdef0123456789abcdef/media.flac?t=1 HTTP/1.1\r\nHost: x\r\nrange:  bytes=100-200, 300-\r\n\r\n')
put('proxy_request_head', 'options-playlist',
    'OPTIONS /fedcba9876543210fedcba9876543210/playlist.m3u8 HTTP/1.1\r\nHost: x\r\n'
    'Access-Control-Request-Method: GET\r\nAccess-Control-Request-Headers: range\r\n\r\n')
put('proxy_request_head', 'bad-range', 'GET /a/media.mp3 HTTP/1.0\nRange: items=0-1\nRange: bytes=5-\n\n')
put('proxy_request_head', 'not-http', 'GET /a/media.mp3 SPDY/3\r\n\r\n')
# Found by the fuzzer: a carriage return inside a byte range went upstream.
put('proxy_request_head', 'range-with-carriage-return', 'GET /a/b HTTP/1.1\r\nRange: bytes=\r0-1\r\n\r\n')

# ---- LRC
put('lrc', 'synced', '[ti:Titre]\n[ar:Artiste]\n[offset:+1000]\n\n[00:01.00]Bonjour à toi, été 東京\n'
    '[00:20.00]b\r\n[00:10.5]a\r\n[01:02:05]trois\n[00:01.00][00:05.00]deux fois\n[00:75.00]tard\n[00:99]x\n')
put('lrc', 'bom', '\ufeff[00:01]first\n[00:02]second\n[00:02]\n   \nplain line\n')
put('lrc', 'edge', '[01:2.50]x\n[01:02.1234]x\n[01:02.]x\n[01:02,50]x\n[999:59.999]fin\n'
    'x [00:01.00]stamp not leading\n  [00:01.00]   padded text \t \n')
put('lrc', 'plain', 'Première ligne\n\nDeuxième ligne\n')

# ---- JSON documents from the readers' tests (the demo server's answers,
# demo-*.json, were saved from a running demo server).
put('json_records', 'test-track-spellings',
    '[{"id": null, "track_id": "t1", "name": "n", "track_title": "tt", "duration_seconds": 1.5,'
    ' "favorite": "On", "cover": {"path": "p.png"}},'
    ' {"id": 42, "title": ["x"], "duration_ms": 1e300, "is_favorite": 1, "coverUrl": null,'
    ' "stream": "s", "durationMs": -9223372036854775809},'
    ' {"duration": 9223372036854775807, "isFavorite": 0.0, "album": {"a": 1}}, 7, "x", null]')
put('json_records', 'test-album-errors',
    '{"ok":true,"data":{"id":"a","cover_file":5,"track_count":"10","tracks":[{"id":"t"},[],{}]}}')
put('json_records', 'test-resume',
    '{"track":{"id":"tr-5","duration_ms":47000},"position_ms":95000.9,"was_playing":true}')
put('json_records', 'test-lyrics', '{"lyrics": "[00:01.00]Bonjour\\n[00:00.50]avant", "synced": true}')
put('json_palette', 'test-cached-form',
    '{"accent":"#00000FFF","secondary":"#80123456","text":"#FFF4F2FF","darkBackground":"#FF07101E",'
    '"darkSurface":"#FF0D1727","darkCard":"#FF152033","isAmoled":false}')
put('json_palette', 'test-spellings',
    '{"theme_colors":{"gold":"zz","accent":4294901760,"primary":"#123456","onSurface":" #abcdef ",'
    '"background":-1,"surface":"#1234567890","card":""},"amoled":true,"isAmoled":"yes"}')
put('json_bootstrap', 'test-document',
    '{"capabilities":{"b":1,"a":{"z":null}},"endpoints":{"home":"/h"},"api_version":"3"}')
put('json_bootstrap', 'test-defaults', '{"capabilities":null,"endpoints":{},"api_version":null,"x":[1,1.0]}')
put('json_session', 'test-roles',
    '{"participants":[7,"x",{"is_self":false,"mode":"host"},{"is_self":true,"mode":null,"role":"host"}],'
    '"role":"listener","code":null,"session":{"code":"RIFT-2"}}')
put('json_session', 'test-state-only',
    '{"state":{"session":{"host":true},"playback":{"track_id":"t2","position_seconds":59.9,'
    '"is_playing":true,"repeat":"group","shuffle":true},"queue":["t1"," ","t2",3],'
    '"last_command":"playback_state"},"playback":"x","queue":null}')
