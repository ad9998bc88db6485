// The user's apps whose directive contains the input; choosing one lists
// that app's actions in place of every row.
import type { Command } from '@/commands/Command'
import type { App } from '@/models/App'
import { replaceSuggestions } from '@/stores/suggestions'
import { Suggestion } from '@/suggestions/Suggestion'
import { chooseAction } from './ActionFinder'
import { Extension } from './Extension'
import { allActions, allApps, appImage, byPosition } from './userRecords'

export class AppFinder extends Extension {
  static extensionName = 'AppFinder'

  constructor(command: Command) {
    super(command, { priority: 999, subtitle: 'App', icon: 'box' })
  }

  async call(): Promise<void> {
    const text = this.input.toLowerCase()
    const apps = (await allApps()).filter((app) => typeof app.directive === 'string' && app.directive.includes(text))
    this.addRows(
      apps.map(
        (app) =>
          this.suggestion({
            key: `native--AppFinder--${app.directive}`,
            title: app.title,
            iconPath: appImage(app),
            handler: this.handler.bind(this, app),
          }),
      ),
    )
  }

  // The app's actions by position, as the whole list, unmerged; the
  // selection stays where it is.
  async handler(app?: App): Promise<void> {
    if (!app) return
    const actions = byPosition((await allActions()).filter((action) => action.app_id === app.id))
    replaceSuggestions(
      actions.map(
        (action) =>
          new Suggestion(this.command, {
            source: 'ActionFinder',
            key: `native--ActionFinder-${action.vector}`,
            title: action.description ?? undefined,
            subtitle: `${app.title} Command`,
            icon: 'box',
            iconPath: appImage(app),
            priority: 999,
            singular: false,
            handler: () => chooseAction(action, app),
          }),
      ),
    )
  }
}
