// The user's actions whose vector (as typed) or description (in any case)
// contains the input; choosing one fills its form or runs it.
import { Command } from '@/commands/Command'
import { Action } from '@/models/Action'
import type { App } from '@/models/App'
import { paletteRouter } from '@/router/palette'
import { $palette } from '@/stores/palette'
import type { Suggestion } from '@/suggestions/Suggestion'
import { Extension } from './Extension'
import { invoke } from '@/actions/invoke'
import { actionRowsAndApps, allParameters, appImage, byPosition } from './userRecords'

export const FORM_ROUTE = '/form'

// An action's row as read, before it becomes an action.
type ActionRow = Pick<Action, 'vector' | 'description' | 'position' | 'app_id'>

export function matchesAction(action: Pick<Action, 'vector' | 'description'>, input: string): boolean {
  const byVector = typeof action.vector === 'string' && action.vector.includes(input)
  const byDescription =
    typeof action.description === 'string' && action.description.toLowerCase().includes(input.toLowerCase())
  return byVector || byDescription
}

// What choosing an action does: its parameters go into a command in the
// palette; with parameters the form fills them in, without it runs at once.
export async function chooseAction(action: Action, app: App): Promise<void> {
  const parameters = (await allParameters()).filter((parameter) => parameter.action_id === action.id)
  const command = new Command({ input: '', app, action, parameters })
  $palette.setKey('command', command)
  if (parameters.length > 0) await paletteRouter?.push(FORM_ROUTE)
  else await invoke(command)
}

export class ActionFinder extends Extension {
  static extensionName = 'ActionFinder'

  constructor(command: Command) {
    super(command, { priority: 99, subtitle: 'Actions', icon: 'square-asterisk' })
  }

  async call(): Promise<void> {
    // Both at once: a keystroke waits for one round of reads, not two.
    const [all, apps] = await actionRowsAndApps()
    // Matched and ordered on the rows as read; each becomes an action when
    // its row is built.
    const actions = byPosition((all as ActionRow[]).filter((action) => matchesAction(action, this.input)))
    if (actions.length === 0) return
    // The first app of each id, as a search of the list would find it.
    const appsById = new Map<unknown, App>()
    for (const app of apps) if (!appsById.has(app.id)) appsById.set(app.id, app)
    // Every action may match a letter: the rows are listed and counted at
    // once but built only when the list shows them.
    const rows: Suggestion[] = []
    for (const row of actions) {
      const app = appsById.get(row.app_id)
      if (!app) continue
      rows.push(
        this.deferredSuggestion(`native--ActionFinder-${app.directive}-${row.vector}`, () => {
          const action = new Action(row)
          return {
            title: action.description ?? undefined,
            subtitle: `${app.title} Command`,
            iconPath: appImage(app),
            handler: this.handler.bind(this, action, app),
          }
        }),
      )
    }
    this.addRows(rows)
  }

  async handler(action?: Action, app?: App): Promise<void> {
    if (!action || !app) return
    await chooseAction(action, app)
  }
}
