// Starts the account-service stand-in on a free loopback port with a data
// folder of its own.
import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { TEMPORARY } from './temporaryFolder'

// How long a start may take on a busy machine; a bound, never a speed claim.
// Hooks that start one allow more, so that this named limit is what fails.
export const START_LIMIT_MS = 30_000
export const START_HOOK_TIMEOUT_MS = START_LIMIT_MS + 15_000

function waitForPort(child: ChildProcess): Promise<number> {
  return new Promise((done, fail) => {
    let seen = ''
    const timer = setTimeout(
      () => fail(new Error(`the account-service stand-in printed no listening port within ${START_LIMIT_MS / 1000} s: ${seen}`)),
      START_LIMIT_MS,
    )
    child.stdout!.on('data', (chunk: Buffer) => {
      seen += chunk.toString()
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(seen)
      if (match) {
        clearTimeout(timer)
        done(Number(match[1]))
      }
    })
    child.on('exit', (code) => {
      clearTimeout(timer)
      fail(new Error(`the account-service stand-in exited with ${code} before printing its port: ${seen}`))
    })
  })
}

export interface RunningAccountService {
  origin: string
  stop: () => void
}

// Test files that read or clear the request log start their own, once per
// file, so that files running side by side never see each other's requests.
export async function startAccountService(binary: string): Promise<RunningAccountService> {
  const data = mkdtempSync(join(TEMPORARY, 'vormix-account-service-'))
  // Page tests run at happy-dom's default origin; the app's own origin stays
  // allowed too. Their accounts are throwaway, and dozens of sign-ins at the
  // usual hashing cost would be most of the sign-in tests' time.
  const child = spawn(
    binary,
    [
      ...['--port', '0', '--data', data, '--password-hashing', 'minimal'],
      ...['--allow-origin', 'vormix://localhost', '--allow-origin', 'http://localhost:3000'],
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  )
  const port = await waitForPort(child)
  return {
    origin: `http://127.0.0.1:${port}`,
    stop: () => {
      child.kill('SIGTERM')
      rmSync(data, { recursive: true, force: true })
    },
  }
}
