// The updater: asks the distribution origin for a newer version and installs it.
import { callService } from './core'

export interface UpdateCheck {
  available: boolean
  version?: string
  currentVersion?: string
}

// No answer counts as no update.
export async function checkUpdate(): Promise<UpdateCheck> {
  return ((await callService('updater', 'check', {})) ?? { available: false }) as UpdateCheck
}

export async function downloadAndInstallUpdate(): Promise<void> {
  await callService('updater', 'download_and_install', {})
}
