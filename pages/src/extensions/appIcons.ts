// Application icons: the host converts an application's icon into a PNG in
// its icon cache and answers that file's path.
import { invokeHost } from '@/api/core'

export async function macosAppIconPath(path: string): Promise<string> {
  return String(await invokeHost('macos_app_icon', { appPath: path }))
}

export async function appIconPath(path: string, platform: string): Promise<string | false> {
  return platform === 'macos' ? macosAppIconPath(path) : false
}
