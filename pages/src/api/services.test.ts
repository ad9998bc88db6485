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
const seen: Message[] = []
let answer: (m: Message) => { ok: boolean; value: unknown } = () => ({ ok: true, value: null })

function relay(event: Event): void {
  const detail = (event as CustomEvent<string>).detail
  const cut = detail.indexOf('\n')
  const message = JSON.parse(detail.slice(cut + 1)) as Message
  seen.push(message)
  const reply = answer(message)
  queueMicrotask(() =>
    window.dispatchEvent(new CustomEvent('ipc:reply', { detail: `${detail.slice(0, cut)}\n${JSON.stringify(reply)}` })),
  )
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
  it('reads a body that the host hands over in Base64 pieces', async () => {
    const text = 'héllo ✓ wörld'
    const bytes = new TextEncoder().encode(text)
    // Cut inside the three bytes of "✓": the text is decoded only once whole.
    const cuts = [[0, 3], [3, 9], [9, bytes.length]]
    const base64 = (part: Uint8Array) => btoa(String.fromCharCode(...part))
    let piece = 0
    answer = (m) => {
      if (m.cmd === 'fetch') return { ok: true, value: 7 }
      if (m.cmd === 'fetch_send') return { ok: true, value: { status: 201, headers: [['Content-Type', 'text/plain']] } }
      const [from, to] = cuts[piece++]
      return { ok: true, value: { data: base64(bytes.slice(from, to)), done: piece === cuts.length } }
    }
    const reply = await bridgeFetch('https://example.com/x', { method: 'POST', body: '{}' })
    expect(reply).toEqual({ status: 201, ok: true, headers: { 'content-type': 'text/plain' }, body: text })
    expect(seen.map((m) => [m.cmd, m.args])).toEqual([
      ['fetch', { method: 'POST', url: 'https://example.com/x', headers: {}, data: '{}' }],
      ['fetch_send', { rid: 7 }],
      ['fetch_read_body', { rid: 7 }],
      ['fetch_read_body', { rid: 7 }],
      ['fetch_read_body', { rid: 7 }],
    ])
  })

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
