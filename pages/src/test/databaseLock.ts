// Another program holding the write lock of a real SQLite file: reads still
// work, every write fails ("database is locked") until it lets go.
import { spawn } from 'node:child_process'

export interface DatabaseLock {
  release: () => Promise<void>
}

export function lockForWrites(file: string): Promise<DatabaseLock> {
  const holder = spawn('sqlite3', ['-batch', file], { stdio: ['pipe', 'pipe', 'pipe'] })
  const ended = new Promise<void>((done) => holder.on('close', () => done()))
  return new Promise((done, fail) => {
    let seen = ''
    holder.stdout.on('data', (chunk: Buffer) => {
      seen += chunk.toString()
      if (seen.includes('locked')) {
        done({
          release: async () => {
            holder.stdin.end('ROLLBACK;\n.quit\n')
            await ended
          },
        })
      }
    })
    holder.stderr.on('data', (chunk: Buffer) => fail(new Error(`sqlite3 could not take the lock: ${chunk}`)))
    holder.on('error', fail)
    holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n")
  })
}
