// The project's programs that page tests run: found in the build folder that
// `make test` names (VORMIX_BUILD_DIR), else in a build folder of the
// checkout, else built here once into a folder of their own.
import { spawnSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { join, resolve } from 'node:path'

const REPO = resolve(process.cwd(), '..')
const OWN_BUILD = join(process.cwd(), 'node_modules', '.cache', 'page-test-tools')

const TOOLS = {
  'account-service': 'VORMIX_ACCOUNT_SERVICE',
  'sql-bridge-peer': 'VORMIX_SQL_BRIDGE_PEER',
} as const

export type ToolName = keyof typeof TOOLS
export type ToolPaths = Record<ToolName, string>

const binaryIn = (dir: string, tool: ToolName) => join(dir, 'tools', tool, tool)

function buildFolders(): string[] {
  const named = process.env.VORMIX_BUILD_DIR
  return [...(named ? [resolve(REPO, named)] : []), join(REPO, 'build-test'), join(REPO, 'build'), OWN_BUILD]
}

function found(tool: ToolName): string | undefined {
  const given = process.env[TOOLS[tool]]
  if (given && existsSync(given)) return given
  return buildFolders()
    .map((dir) => binaryIn(dir, tool))
    .find((path) => existsSync(path))
}

function buildOwn(tools: ToolName[]) {
  const steps = [
    ['cmake', ['-S', REPO, '-B', OWN_BUILD, '-DVORMIX_TEST_BUILD=OFF']],
    ['cmake', ['--build', OWN_BUILD, '-j4', '--target', ...tools]],
  ] as const
  for (const [command, args] of steps) {
    const run = spawnSync(command, [...args], { stdio: 'inherit' })
    if (run.status !== 0) throw new Error(`building the page tests' tools failed: ${command} ${args.join(' ')}`)
  }
}

// Called once per run, from the global setup.
export function locateTools(): ToolPaths {
  const names = Object.keys(TOOLS) as ToolName[]
  const missing = names.filter((tool) => !found(tool))
  if (missing.length > 0) buildOwn(missing)
  return Object.fromEntries(names.map((tool) => [tool, found(tool) ?? binaryIn(OWN_BUILD, tool)])) as ToolPaths
}
