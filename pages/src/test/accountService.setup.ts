// Vitest global setup, once per run: finds (or builds) the programs the page
// tests run and starts the account-service stand-in shared by the tests that
// talk to the account service over real HTTP, and stops it afterwards.
import type { TestProject } from 'vitest/node'
import { startAccountService } from './accountService'
import { locateTools } from './testTools'

export default async function setup(project: TestProject) {
  const tools = locateTools()
  const service = await startAccountService(tools['account-service'])
  project.provide('accountServiceBinary', tools['account-service'])
  project.provide('sqlBridgePeer', tools['sql-bridge-peer'])
  project.provide('accountServiceOrigin', service.origin)
  return service.stop
}

declare module 'vitest' {
  export interface ProvidedContext {
    accountServiceOrigin: string
    accountServiceBinary: string
    sqlBridgePeer: string
  }
}
