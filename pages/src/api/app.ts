// Application information: name, version and the framework's version.
import { callService } from './core'

export const getName = (): Promise<string> => callService<string>('app', 'name')
export const getVersion = (): Promise<string> => callService<string>('app', 'version')
export const getFrameworkVersion = (): Promise<string> => callService<string>('app', 'framework_version')
