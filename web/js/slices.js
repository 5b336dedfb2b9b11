// Shares the main thread between the pictures being drawn: each takes a turn of a few rows, and
// after a few milliseconds of turns the loop gives the browser back its thread, so that it can
// paint the new rows, scroll and answer input before the next slice.

const SLICE_MILLISECONDS = 8;

// A macrotask, so that rendering and input come between two slices. (Once timers nest, the
// browser holds them back a few milliseconds, which leaves room for them too.)
function yieldToBrowser() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export class SliceLoop {
  constructor(sliceMilliseconds = SLICE_MILLISECONDS) {
    this.sliceMilliseconds = sliceMilliseconds;
    this.tasks = [];
    this.running = false;
  }

  // A task has step(), which does a little work and answers whether there is more to do, and
  // may be dropped at any time with remove().
  add(task) {
    this.tasks.push(task);
    if (!this.running) this.run();
  }

  remove(task) {
    this.tasks = this.tasks.filter((t) => t !== task);
  }

  async run() {
    this.running = true;
    let next = 0;
    while (this.tasks.length > 0) {
      const start = performance.now();
      while (this.tasks.length > 0 && performance.now() - start < this.sliceMilliseconds) {
        next %= this.tasks.length;
        const task = this.tasks[next];
        let more = false;
        try {
          more = task.step();
        } catch (error) {
          console.error(error);
        }
        if (more) next += 1;
        else this.remove(task);
      }
      await yieldToBrowser();
    }
    this.running = false;
  }
}
