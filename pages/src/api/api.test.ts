// The page bindings against a stand-in relay that answers like the host.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { callService, currentWindowLabel, HostError, invokeHost, setServiceTransport } from './core'
import { emit, listen, once } from './events'
import { spawn } from './shell'
import { createWindow, getCurrentWindow } from './window'

type Message = { cmd: string; service?: string; args?: unknown; bytes?: number[] }
type Host = (message: Message) => { ok: boolean; value: unknown } | Promise<{ ok: boolean; value: unknown }>

let host: Host
const seen: Message[] = []

function relay(event: Event): void {
  const detail = (event as CustomEvent<string>).detail
  const cut = detail.indexOf('\n')
  const id = detail.slice(0, cut)
  const message = JSON.parse(detail.slice(cut + 1)) as Message
  seen.push(message)
  Promise.resolve(host(message)).then((answer) =>
    window.dispatchEvent(new CustomEvent('ipc:reply', { detail: `${id}\n${JSON.stringify(answer)}` })),
  )
}
function labelRelay(): void {
  window.dispatchEvent(new CustomEvent('ipc:label', { detail: 'palette' }))
}
function deliver(event: string, ids: number[], payload: unknown): void {
  window.dispatchEvent(new CustomEvent('ipc:event', { detail: JSON.stringify({ event, ids, payload }) }))
}

beforeEach(() => {
  seen.length = 0
  window.addEventListener('ipc:request', relay)
  window.addEventListener('ipc:label-request', labelRelay)
})
afterEach(() => {
  window.removeEventListener('ipc:request', relay)
  window.removeEventListener('ipc:label-request', labelRelay)
})

describe('invokeHost', () => {
  it('resolves with the result and rejects with an Error that carries the JSON rejection value', async () => {
    host = (m) => (m.cmd === 'get_vormix_pid' ? { ok: false, value: -1 } : { ok: true, value: null })
    await expect(invokeHost('log_frontend', { content: 'hi' })).resolves.toBeNull()
    const refused = await invokeHost('get_vormix_pid').catch((error: unknown) => error)
    expect(refused).toBeInstanceOf(HostError)
    expect(refused).toMatchObject({ message: '-1', value: -1 })
    expect(seen[0]).toEqual({ cmd: 'log_frontend', args: { content: 'hi' } })
    expect(seen[1]).toEqual({ cmd: 'get_vormix_pid' })
  })

  it('answers calls in flight independently, in any order', async () => {
    const release: Array<() => void> = []
    host = (m) =>
      new Promise((done) => release.push(() => done({ ok: true, value: (m.args as { n: number }).n })))
    const first = invokeHost('x', { n: 1 })
    const second = invokeHost('x', { n: 2 })
    release[1]()
    release[0]()
    await expect(second).resolves.toBe(2)
    await expect(first).resolves.toBe(1)
  })

  it('sends raw bytes and service calls in their own fields', async () => {
    host = () => ({ ok: true, value: null })
    await invokeHost('log_frontend', new Uint8Array([1, 255]))
    await callService('window', 'show', { label: 'main' })
    expect(seen[0]).toEqual({ cmd: 'log_frontend', bytes: [1, 255] })
    expect(seen[1]).toEqual({ service: 'window', cmd: 'show', args: { label: 'main' } })
  })
})

describe('a stand-in host', () => {
  afterEach(() => setServiceTransport(null))

  it("takes service calls, the host's own commands as service '', and names the window", async () => {
    const taken: unknown[][] = []
    setServiceTransport(async (...call) => taken.push(call), () => 'oauth-window')
    await invokeHost('get_vormix_pid')
    await invokeHost('log_frontend', { content: 'hi' })
    await callService('window', 'show', { label: 'main' })
    expect(taken).toEqual([
      ['', 'get_vormix_pid', undefined],
      ['', 'log_frontend', { content: 'hi' }],
      ['window', 'show', { label: 'main' }],
    ])
    expect(currentWindowLabel()).toBe('oauth-window')
    expect(seen).toEqual([])
  })

  it("refuses as the host does: with an Error that reads as the stand-in's text", async () => {
    setServiceTransport(async () => {
      throw 'not allowed'
    })
    const refused = await callService('clipboard', 'write_text', { text: 'x' }).catch((error: unknown) => error)
    expect(refused).toBeInstanceOf(HostError)
    expect(refused).toMatchObject({ message: 'not allowed', value: 'not allowed' })
    const thrown = new TypeError('broken')
    setServiceTransport(async () => {
      throw thrown
    })
    await expect(invokeHost('get_vormix_pid')).rejects.toBe(thrown)
  })

  it('hands every call back to the host once removed', async () => {
    setServiceTransport(async () => 'stand-in', () => 'oauth-window')
    setServiceTransport(null)
    host = () => ({ ok: true, value: 'host' })
    await expect(invokeHost('get_vormix_pid')).resolves.toBe('host')
    expect(currentWindowLabel()).toBe('palette')
  })
})

describe('window handles', () => {
  it('knows the label of its own window at once', () => {
    expect(currentWindowLabel()).toBe('palette')
    expect(getCurrentWindow().label).toBe('palette')
  })

  it('reports a refused creation through `created`', async () => {
    host = () => ({ ok: false, value: 'a window labelled main exists' })
    const refused = await createWindow('main', { url: '#/' }).created.catch((error: unknown) => error)
    expect(refused).toBeInstanceOf(Error)
    // As text, on the console too, it is the host's own words.
    expect(String(refused)).toBe('a window labelled main exists')
    expect(seen[0]).toEqual({ service: 'webview', cmd: 'create_window', args: { label: 'main', options: { url: '#/' } } })
  })
})

describe('events', () => {
  it('calls the receivers the delivery names, also when it beats the listen answer', async () => {
    let answerListen: () => void = () => {}
    host = (m) => {
      if (m.cmd === 'listen') {
        deliver('vormix://sync-user-state', [41], { id: 7 }) // arrives before the id does
        return new Promise((done) => (answerListen = () => done({ ok: true, value: 41 })))
      }
      return { ok: true, value: null }
    }
    const got: unknown[] = []
    const pending = listen('vormix://sync-user-state', (e) => got.push(e.payload), { target: 'palette' })
    answerListen()
    const unlisten = await pending
    expect(got).toEqual([{ id: 7 }])
    deliver('vormix://sync-user-state', [41, 99], 2)
    expect(got).toEqual([{ id: 7 }, 2])
    unlisten()
    deliver('vormix://sync-user-state', [41], 3)
    expect(got).toEqual([{ id: 7 }, 2])
    await Promise.resolve()
    expect(seen.map((m) => m.cmd)).toEqual(['listen', 'unlisten'])
    expect(seen[0].args).toEqual({ event: 'vormix://sync-user-state', target: 'palette' })
  })

  it('once takes the first delivery only; emit sends a null payload when none is given', async () => {
    host = (m) => ({ ok: true, value: m.cmd === 'listen' ? 5 : null })
    const got: unknown[] = []
    await once('vormix://oauth-failure', (e) => got.push(e.payload))
    deliver('vormix://oauth-failure', [5], null)
    deliver('vormix://oauth-failure', [5], null)
    expect(got).toEqual([null])
    await emit('vormix://submit-form-shortcut')
    expect(seen.at(-1)).toEqual({ service: 'event', cmd: 'emit', args: { event: 'vormix://submit-form-shortcut', payload: null } })
  })
})

describe('a spawned child', () => {
  it('hands on the lines of each delivered burst one by one, in order, then its end', async () => {
    host = (m) => ({ ok: true, value: m.cmd === 'listen' ? 12 : m.cmd === 'spawn' ? 4321 : null })
    const got: string[] = []
    const pid = await spawn('spawn-mdfind', ['x'], {
      stdout: (line) => got.push(`out ${line}`),
      stderr: (line) => got.push(`err ${line}`),
      close: (end) => got.push(`end ${end.code}`),
    })
    expect(pid).toBe(4321)
    const event = (seen.find((m) => m.cmd === 'spawn')?.args as { event: string }).event
    deliver(event, [12], { event: 'Stdout', payload: ['a', 'b'] })
    deliver(event, [12], { event: 'Stderr', payload: ['warned'] })
    deliver(event, [12], { event: 'Stdout', payload: ['c'] })
    deliver(event, [12], { event: 'Terminated', payload: { code: 0, signal: null } })
    expect(got).toEqual(['out a', 'out b', 'err warned', 'out c', 'end 0'])
  })
})
