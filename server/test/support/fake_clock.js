'use strict';
// A virtual clock for the table's timers: time moves only when a test advances it.
class FakeClock {
  constructor(start = 1000000) {
    this.time = start;
    this.timers = [];
    this.nextId = 1;
  }

  now() {
    return this.time;
  }

  setTimeout(fn, ms) {
    const timer = { id: this.nextId, at: this.time + ms, fn };
    this.nextId += 1;
    this.timers.push(timer);
    return timer.id;
  }

  clearTimeout(id) {
    this.timers = this.timers.filter((timer) => timer.id !== id);
  }

  // Runs every timer that falls due within `ms`, in time order.
  advance(ms) {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.timers = this.timers.filter((timer) => timer !== due);
      this.time = due.at;
      due.fn();
    }
    this.time = end;
  }
}

module.exports = { FakeClock };
