// Applications on this computer whose names contain the input: the cached
// ones first, then those of an application search started for this input.
import { getCurrentWindow } from '@/api/window'
import { open, spawn } from '@/api/shell'
import type { Command } from '@/commands/Command'
import type { Suggestion } from '@/suggestions/Suggestion'
import { getAppIcon } from './appIconImage'
import { fetchCachedDesktopApps, MDFIND_SCOPE } from './desktopApps'
import { Extension } from './Extension'
import { parseLine } from './spotlightLine'

export const MDFIND_ARGUMENTS = [
  'kind:application', '-attr', 'kMDItemDisplayName', '-attr', 'kMDItemContentType', '-onlyin', '/Applications',
]
// The search's arguments for a typed text: the options, their end ("--"),
// then the text, so that a text such as "-h" or "-onlyin /" is searched
// for and never read as an option.
export const searchArguments = (text: string) => [...MDFIND_ARGUMENTS, '--', text]
// Lines of the search's output that give rows; the host reads the later
// ones and drops them (a search over thousands of entries prints megabytes).
export const SEARCH_LINES_USED = 8
const QUIET_ERROR = '[UserQueryParser]'

// "Sample Text Tool" gives "native--finder-sample-text-tool".
export const finderKey = (title: string) => `native--finder-${title.toLowerCase().replace(/\s/g, '-')}`

export class Finder extends Extension {
  static extensionName = 'Finder'

  constructor(command: Command) {
    super(command, { priority: 10 })
  }

  private async row(path: string, title: string): Promise<Suggestion> {
    return this.suggestion({
      key: finderKey(title),
      title,
      subtitle: path,
      icon: undefined,
      iconPath: await getAppIcon(path),
      handler: this.handler,
    })
  }

  // Resolves once the search's rows are merged (or it could not start). The
  // search starts at once, beside the read of the cached rows, but its rows
  // are merged only after those: a search row whose key a cached row holds
  // is dropped, whichever answered first.
  async call(): Promise<void> {
    const searched = this.search()
    const cached = await fetchCachedDesktopApps(this.input)
    this.addRows(await Promise.all(cached.map((app) => this.row(app.path, app.title))))
    this.addRows(await searched)
  }

  // The rows of the search's first lines, once it has ended; none when it
  // could not start.
  private search(): Promise<Suggestion[]> {
    return new Promise<Suggestion[]>((resolve) => {
      const rows: Promise<Suggestion>[] = []
      let lines = 0
      spawn(MDFIND_SCOPE, searchArguments(this.input), {
        stdout: (line) => {
          if (++lines > SEARCH_LINES_USED) return
          const parsed = parseLine(line)
          if (parsed) rows.push(this.row(parsed.path, parsed.title))
        },
        stderr: (line) => {
          if (!line.includes(QUIET_ERROR)) console.error('mdfind error: ' + line)
        },
        close: () => {
          Promise.all(rows)
            .then(resolve)
            .catch((error) => {
              console.error(error)
              resolve([])
            })
        },
      }, { stdoutLines: SEARCH_LINES_USED }).catch((error) => {
        console.error(error)
        resolve([])
      })
    })
  }

  // Run with the chosen row: its subtitle is the application's path. The
  // palette hides only once the application is on its way.
  async handler(this: Suggestion): Promise<void> {
    // An application of this computer, which the user chose: launched as one.
    await open(this.subtitle ?? '', 'user')
    await getCurrentWindow().hide()
  }
}
