// Runs a command's action through the action requests; until those are part
// of the pages, the attempt is only reported on the console.
import type { Command } from '@/commands/Command'

export async function runCommand(command: Command): Promise<void> {
  console.error('Actions cannot run in this build:', command)
}
