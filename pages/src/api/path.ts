// The path service: the app's base directories and text operations on paths.
import { callService } from './core'

/** Base directories the host resolves for this user. */
export type BaseDirectory = 'AppData' | 'AppCache' | 'AppConfig' | 'Data' | 'Cache' | 'Config' | 'Home' | 'Temp'

export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return callService<string>('path', 'resolve_directory', path === undefined ? { directory } : { directory, path })
}
export const appDataDir = (): Promise<string> => resolveDirectory('AppData')
export const appCacheDir = (): Promise<string> => resolveDirectory('AppCache')

export const join = (...paths: string[]): Promise<string> => callService<string>('path', 'join', { paths })
export const resolve = (...paths: string[]): Promise<string> => callService<string>('path', 'resolve', { paths })
export const normalize = (path: string): Promise<string> => callService<string>('path', 'normalize', { path })
export const dirname = (path: string): Promise<string> => callService<string>('path', 'dirname', { path })
export const extname = (path: string): Promise<string> => callService<string>('path', 'extname', { path })
export const isAbsolute = (path: string): Promise<boolean> => callService<boolean>('path', 'is_absolute', { path })
export function basename(path: string, ext?: string): Promise<string> {
  return callService<string>('path', 'basename', ext === undefined ? { path } : { path, ext })
}
