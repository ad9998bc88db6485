// Start at login, the updater and the process service.
import { callService } from './call'

export async function enableAutostart(): Promise<void> {
  await callService('autostart', 'enable', {})
}

export interface UpdateCheck {
  available: boolean
  version?: string
  currentVersion?: string
}

export async function checkUpdate(): Promise<UpdateCheck> {
  return ((await callService('updater', 'check', {})) ?? { available: false }) as UpdateCheck
}

export async function downloadAndInstallUpdate(): Promise<void> {
  await callService('updater', 'download_and_install', {})
}

export async function relaunch(): Promise<void> {
  await callService('process', 'restart', {})
}
