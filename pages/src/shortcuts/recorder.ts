// Records one key combination from the page window: every key pressed (not
// the automatic repeats) until the first key is released.
import type { RecordedKeyEvent } from '@/lib/keys'

// How long the "Recording" state shows after a click on the recording box.
export const RECORDING_TIMEOUT_MS = 5_000

export interface RecorderHooks {
  // The recording flag: set at every start, cleared by the first release or
  // by the timer.
  setRecording: (recording: boolean) => void
  // The combination, at its first key release.
  done: (events: RecordedKeyEvent[]) => void
}

export class KeyRecorder {
  private stop: (() => void) | null = null

  constructor(
    private readonly hooks: RecorderHooks,
    private readonly target: Window = window,
  ) {}

  // The timer is never cancelled: a second start within the 5 s still ends
  // at the first timer. The listeners stay until a key is released, also
  // after the timer ran out, so the next combination pressed completes the
  // recording. A new start replaces the listeners of an unfinished one.
  start() {
    this.stop?.()
    this.hooks.setRecording(true)
    setTimeout(() => this.hooks.setRecording(false), RECORDING_TIMEOUT_MS)

    const events: RecordedKeyEvent[] = []
    const onKeyDown = (event: KeyboardEvent) => {
      // The keys belong to the recording, not to the page.
      event.preventDefault()
      if (!event.repeat) events.push(event)
    }
    const onKeyUp = (event: KeyboardEvent) => {
      event.preventDefault()
      this.stop?.()
      console.log('keys[]', events)
      this.hooks.done(events)
      this.hooks.setRecording(false)
    }
    this.target.addEventListener('keydown', onKeyDown)
    this.target.addEventListener('keyup', onKeyUp)
    this.stop = () => {
      this.target.removeEventListener('keydown', onKeyDown)
      this.target.removeEventListener('keyup', onKeyUp)
      this.stop = null
    }
  }

  // Leaving the form drops an unfinished recording.
  cancel() {
    this.stop?.()
  }
}
