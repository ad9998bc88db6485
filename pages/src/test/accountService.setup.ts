// Vitest global setup: starts the account-service stand-in on a free loopback
// port for the tests that talk to the account service over real HTTP, and
// stops it afterwards. The binary comes from VORMIX_ACCOUNT_SERVICE, else
// from the project's build folder, else it is built here once.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import type { TestProject } from 'vitest/node'

const REPO = resolve(process.cwd(), '..')
const OWN_BUILD = join(process.cwd(), 'node_modules', '.cache', 'account-service-build')
const BINARY_IN = (dir: string) => join(dir, 'tools', 'account-service', 'account-service')

function locateBinary(): string {
  const given = process.env.VORMIX_ACCOUNT_SERVICE
  if (given && existsSync(given)) return given
  for (const dir of [join(REPO, 'build'), OWN_BUILD]) {
    if (existsSync(BINARY_IN(dir))) return BINARY_IN(dir)
  }
  const steps = [
    ['cmake', ['-S', REPO, '-B', OWN_BUILD, '-DVORMIX_TEST_BUILD=OFF']],
    ['cmake', ['--build', OWN_BUILD, '--target', 'account-service', '-j4']],
  ] as const
  for (const [command, args] of steps) {
    const run = spawnSync(command, [...args], { stdio: 'inherit' })
    if (run.status !== 0) throw new Error(`building the account-service stand-in failed: ${command} ${args.join(' ')}`)
  }
  return BINARY_IN(OWN_BUILD)
}

function waitForPort(child: ChildProcess): Promise<number> {
  return new Promise((done, fail) => {
    let seen = ''
    const timer = setTimeout(() => fail(new Error(`account-service did not start: ${seen}`)), 20_000)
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
      fail(new Error(`account-service exited with ${code}: ${seen}`))
    })
  })
}

export interface RunningAccountService {
  origin: string
  stop: () => void
}

// One stand-in on a free loopback port with a data folder of its own. Test
// files that read or clear its request log start their own, so that files
// running side by side never see each other's requests.
export async function startAccountService(): Promise<RunningAccountService> {
  const binary = locateBinary()
  const data = mkdtempSync(join(tmpdir(), 'vormix-account-service-'))
  // Page tests run at happy-dom's default origin; the app's own origin stays allowed too.
  const child = spawn(
    binary,
    ['--port', '0', '--data', data, '--allow-origin', 'vormix://localhost', '--allow-origin', 'http://localhost:3000'],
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

export default async function setup(project: TestProject) {
  const service = await startAccountService()
  project.provide('accountServiceOrigin', service.origin)
  return service.stop
}

declare module 'vitest' {
  export interface ProvidedContext {
    accountServiceOrigin: string
  }
}
