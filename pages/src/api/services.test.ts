// The bindings of the window-side services send what the host's services
// read, against a stand-in relay.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import * as app from './app'
import * as autostart from './autostart'
import * as clipboard from './clipboard'
import * as dialog from './dialog'
import { HostError } from './core'
import { bridgeFetch } from './http'
import * as path from './path'
import * as processService from './process'

type Message = { cmd: string; service?: string; args?: unknown }
// An answer as the host gives it: `text`, when given, travels after the
// JSON line as it is, as the host sends a body.
type Answer = { ok: boolean; value: unknown; text?: string }
const seen: Message[] = []
let answer: (m: Message) => Answer = () => ({ ok: true, value: null })

function encoded({ ok, value, text }: Answer): string {
  return text === undefined ? JSON.stringify({ ok, value }) : `${JSON.stringify({ ok, value, text: true })}\n${text}`
}

function relay(event: Event): void {
  const detail = (event as CustomEvent<string>).detail
  const cut = detail.indexOf('\n')
  const message = JSON.parse(detail.slice(cut + 1)) as Message
  seen.push(message)
  const reply = answer(message)
  queueMicrotask(() => window.dispatchEvent(new CustomEvent('ipc:reply', { detail: `${detail.slice(0, cut)}\n${encoded(reply)}` })))
}

beforeEach(() => {
  seen.length = 0
  answer = () => ({ ok: true, value: null })
  window.addEventListener('ipc:request', relay)
})
afterEach(() => window.removeEventListener('ipc:request', relay))

describe('service bindings', () => {
  it('name each service and command with the arguments the host reads', async () => {
    await path.appDataDir()
    await path.resolveDirectory('AppCache', 'cache.sqlite')
    await path.join('/a', 'b')
    await path.basename('/x/Foo.app', '.app')
    await app.getVersion()
    await processService.relaunch()
    await clipboard.writeText('copied')
    await autostart.enable()
    await autostart.isEnabled()
    await dialog.open({ directory: false, title: 'Select app', multiple: false })
    expect(seen).toEqual([
      { service: 'path', cmd: 'resolve_directory', args: { directory: 'AppData' } },
      { service: 'path', cmd: 'resolve_directory', args: { directory: 'AppCache', path: 'cache.sqlite' } },
      { service: 'path', cmd: 'join', args: { paths: ['/a', 'b'] } },
      { service: 'path', cmd: 'basename', args: { path: '/x/Foo.app', ext: '.app' } },
      { service: 'app', cmd: 'version' },
      { service: 'process', cmd: 'restart' },
      { service: 'clipboard', cmd: 'write_text', args: { text: 'copied' } },
      { service: 'autostart', cmd: 'enable' },
      { service: 'autostart', cmd: 'is_enabled' },
      { service: 'dialog', cmd: 'open', args: { options: { directory: false, title: 'Select app', multiple: false } } },
    ])
  })

  it('passes the answers and refusals on', async () => {
    answer = (m) => (m.service === 'dialog' ? { ok: true, value: null } : { ok: false, value: 'not allowed' })
    await expect(dialog.open({ title: 'Select app' })).resolves.toBeNull()
    await expect(clipboard.writeText('x')).rejects.toThrow(new HostError('not allowed'))
  })
})

describe('HTTP bridge wrapper', () => {
  // Pieces cut as the host cuts them (between characters, or after a
  // sequence that no byte could finish); each crosses as text when it is
  // UTF-8, else in Base64. The page reads what the web's decoder reads from
  // the whole body.
  const utf8 = (text: string) => Array.from(new TextEncoder().encode(text))
  const bodies: { what: string; bytes: number[]; cuts: number[] }[] = [
    { what: 'UTF-8 text with quotes and line feeds', bytes: utf8('{"a":"h\u00e9llo \u2713"}\n"\\\n'), cuts: [] },
    { what: 'UTF-8 in pieces between characters', bytes: utf8('héllo ✓ wörld'), cuts: [3, 7] },
    { what: 'an invalid sequence at a piece edge', bytes: [0x61, 0x62, 0xe2, 0x9c, 0x63, 0x64], cuts: [4] },
    { what: 'bytes that are no UTF-8 between text', bytes: [...utf8('caf'), 0xe9, 0x20, 0xff, ...utf8(' ✓ ok')], cuts: [3, 6] },
    { what: 'a byte order mark first, and one later', bytes: [0xef, 0xbb, 0xbf, 0x61, 0xef, 0xbb, 0xbf, 0x62], cuts: [4] },
    { what: 'a byte order mark before bytes that are no UTF-8', bytes: [0xef, 0xbb, 0xbf, 0xff, 0x61], cuts: [] },
  ]
  for (const { what, bytes, cuts } of bodies) {
    it(`reads a body that the host hands over in pieces: ${what}`, async () => {
      const edges = [0, ...cuts, bytes.length]
      const pieces = edges.slice(1).map((end, i) => new Uint8Array(bytes.slice(edges[i], end)))
      let piece = 0
      answer = (m) => {
        if (m.cmd === 'fetch') return { ok: true, value: 7 }
        if (m.cmd === 'fetch_send') return { ok: true, value: { status: 201, headers: [['Content-Type', 'text/plain']] } }
        const part = pieces[piece++]
        const done = piece === pieces.length
        try {
          return { ok: true, value: { done }, text: new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(part) }
        } catch {
          return { ok: true, value: { data: btoa(String.fromCharCode(...part)), done } }
        }
      }
      const reply = await bridgeFetch('https://example.com/x', { method: 'POST', body: '{}' })
      const body = new TextDecoder().decode(new Uint8Array(bytes))
      expect(reply).toEqual({ status: 201, ok: true, headers: { 'content-type': 'text/plain' }, body })
      expect(seen.map((m) => [m.cmd, m.args])).toEqual([
        ['fetch', { method: 'POST', url: 'https://example.com/x', headers: {}, data: '{}' }],
        ['fetch_send', { rid: 7 }],
        ...pieces.map(() => ['fetch_read_body', { rid: 7 }]),
      ])
    })
  }

  it('passes time limits given for the request to the host, and its refusal back', async () => {
    answer = (m) => (m.cmd === 'fetch' ? { ok: true, value: 3 } : { ok: false, value: 'timed out: no complete answer' })
    await expect(bridgeFetch('https://example.com/', { method: 'GET', connectTimeout: 250, timeout: 900 })).rejects.toThrow(
      'timed out: no complete answer',
    )
    expect(seen[0].args).toEqual({ method: 'GET', url: 'https://example.com/', headers: {}, data: null, connectTimeout: 250, timeout: 900 })
  })

  it('reads an empty body', async () => {
    answer = (m) =>
      m.cmd === 'fetch_read_body' ? { ok: true, value: { data: '', done: true } } : { ok: true, value: m.cmd === 'fetch' ? 1 : { status: 204 } }
    await expect(bridgeFetch('https://example.com/', { method: 'DELETE' })).resolves.toEqual({
      status: 204,
      ok: true,
      headers: {},
      body: '',
    })
  })
})
