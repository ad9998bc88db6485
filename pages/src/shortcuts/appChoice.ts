// Choosing the application of an "open_app" shortcut: the desktop's file
// dialog, started in the applications folder, for application bundles and
// desktop entries. A desktop entry is titled by its Name, which the
// application search tool reads for us.
import { callService } from '@/api/core'
import { open } from '@/api/dialog'
import { appTitle, isDesktopEntry } from './form'

// Where this desktop keeps the entries of its installed applications.
export const APPLICATIONS_FOLDER = '/usr/share/applications'

export const APP_DIALOG_OPTIONS = {
  directory: false,
  title: 'Select app',
  multiple: false,
  defaultPath: APPLICATIONS_FOLDER,
  filters: [{ name: 'Applications', extensions: ['desktop', 'app'] }],
}

const FIELD_SEPARATOR = '   '
const NAME_ATTRIBUTE = 'kMDItemDisplayName = '

// The display name of the application at `path` in the search tool's
// listing, or undefined when it is not listed.
export function nameInListing(listing: string, path: string): string | undefined {
  for (const line of listing.split('\n')) {
    const fields = line.split(FIELD_SEPARATOR)
    if (fields[0] !== path || fields.length < 2) continue
    const name = fields.find((field) => field.startsWith(NAME_ATTRIBUTE))
    if (name !== undefined) return name.slice(NAME_ATTRIBUTE.length)
  }
  return undefined
}

async function desktopEntryName(path: string): Promise<string | undefined> {
  try {
    const run = (await callService('shell', 'execute', {
      program: 'run-mdfind',
      // Desktop entries are listed wherever the search looks for bundles;
      // the entry's own folder keeps that search short.
      args: ['kind:application', '-attr', 'kMDItemDisplayName', '-onlyin', path.slice(0, path.lastIndexOf('/')) || '/'],
    })) as { stdout?: string }
    return nameInListing(String(run?.stdout ?? ''), path)
  } catch (error) {
    console.error('reading the name of', path, error)
    return undefined
  }
}

// The title an application's path gives: a bundle's name before ".app", a
// desktop entry's Name (its file name without ".desktop" when it has none).
export async function titleOfApp(path: string): Promise<string> {
  if (!isDesktopEntry(path)) return appTitle(path)
  return (await desktopEntryName(path)) ?? appTitle(path).replace(/\.desktop$/, '')
}

// The chosen path, or null when the dialog was cancelled.
export async function chooseAppPath(): Promise<string | null> {
  const chosen = await open(APP_DIALOG_OPTIONS)
  return typeof chosen === 'string' && chosen !== '' ? chosen : null
}
