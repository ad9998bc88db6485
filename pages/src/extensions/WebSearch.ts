// A web search for the input with the engine in use, in the default browser.
import { open } from '@/api/shell'
import type { Command } from '@/commands/Command'
import { Extension } from './Extension'
import { searchUrl } from './webSearchSetting'

export class WebSearch extends Extension {
  static extensionName = 'WebSearch'

  constructor(command: Command) {
    super(command, { singular: true, priority: 0, subtitle: 'Web Search', icon: 'world-search' })
  }

  async call(): Promise<void> {
    this.addRows(
      this.suggestion({
        key: this.key,
        title: this.input,
        handler: this.handler.bind(this),
      }),
    )
  }

  async handler(): Promise<void> {
    let url: string
    try {
      url = searchUrl(this.input)
    } catch (error) {
      // A lone surrogate cannot be encoded.
      console.error(error)
      return
    }
    await open(url)
  }
}
