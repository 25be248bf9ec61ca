#pragma once
// The sum of a long vector taken block by block as the blocks are made, equal to the bit to
// Eigen's sum() of the whole vector. A search that evaluates a cost over a whole recording many
// times can then form each block, add it and move on while the block is still in the cache,
// instead of writing the whole vector out and reading it back.

#include <array>
#include <cstddef>

#include <Eigen/Core>

namespace footfall::gait_internal {

// Eigen's packets are vector types whose alignment attribute a template argument drops, as Eigen's
// own headers do throughout; the warning says only that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

// Eigen's vectorised sum of n values (a plain vector, or an expression without direct access,
// both of which it reads from index 0 in whole packets of L lanes) adds the packets into two
// accumulators by turns, packet 0 and 1 opening them; then the second accumulator into the first,
// a whole packet left over after the last pair into the first, the lanes of the first together;
// then, one by one, the values after the last whole packet. Fewer than L values are added one by
// one from the first; no values sum to 0. Without vectorisation (L = 1) it adds them all one by one.
class BlockwiseSum {
 public:
  using Packet = Eigen::internal::packet_traits<double>::type;
  static constexpr Eigen::Index kLanes = Eigen::internal::unpacket_traits<Packet>::size;

  // Blocks of values come in whole pairs of packets, but for the last.
  static constexpr Eigen::Index kBlockMultiple = 2 * kLanes;

  // The sum of `size` values, to come in blocks that each hold a multiple of kBlockMultiple
  // values, but for the last.
  explicit BlockwiseSum(Eigen::Index size)
      : size_(size), packet_end_(size / kLanes * kLanes), pair_end_(size / (2 * kLanes) * (2 * kLanes)) {}

  void add(const Eigen::Ref<const Eigen::VectorXd>& block) {
    const double* const values = block.data();
    add(
        block.size(), [values](Eigen::Index i) { return Eigen::internal::ploadu<Packet>(values + i); },
        [values](Eigen::Index i) { return values[i]; });
  }

  // The next `count` values, made as they are added: packet_at(i) gives the whole packet of values
  // from the block's index i, value_at(i) the value at index i past the last whole packet, so that
  // an expression can be summed in the form in which Eigen would evaluate each of its elements.
  template <typename PacketAt, typename ValueAt>
  void add(Eigen::Index count, PacketAt&& packet_at, ValueAt&& value_at) {
    eigen_assert(next_ % kBlockMultiple == 0 && "every block but the last holds whole pairs of packets");
    Eigen::Index i = 0;
    if constexpr (kLanes > 1) {
      using Eigen::internal::padd;
      // Every block but the last ends on a pair of packets, so a block's values past its last whole
      // pair, and so the values past the last whole pair of all, can only be in the last block.
      if (next_ == 0 && count >= kLanes) {
        first_ = packet_at(Eigen::Index{0});
        i = kLanes;
        if (count >= 2 * kLanes) {
          second_ = packet_at(kLanes);
          i = 2 * kLanes;
        }
      }
      Packet first = first_;
      Packet second = second_;
      for (; i + 2 * kLanes <= count; i += 2 * kLanes) {
        first = padd(first, packet_at(i));
        second = padd(second, packet_at(i + kLanes));
      }
      first_ = first;
      second_ = second;
      if (i + kLanes <= count) {
        leftover_ = packet_at(i);
        i += kLanes;
      }
    }
    for (; i < count; ++i) add_value(value_at(i));
    next_ += count;
  }

  // The sum, once all `size` values have come.
  double result() const {
    if (size_ == 0) return 0.0;
    if constexpr (kLanes > 1) {
      if (packet_end_ > 0) {
        Packet packets = first_;
        if (packet_end_ > kLanes) {
          packets = Eigen::internal::padd(packets, second_);
          if (packet_end_ > pair_end_) packets = Eigen::internal::padd(packets, leftover_);
        }
        double sum = Eigen::internal::predux(packets);
        for (Eigen::Index k = 0; k < tail_count_; ++k) sum += tail_[static_cast<std::size_t>(k)];
        return sum;
      }
    }
    return serial_;
  }

 private:
  // A value after the last whole packet, or any value when there is no whole packet.
  void add_value(double value) {
    if (kLanes > 1 && packet_end_ > 0) {
      // Fewer than kLanes such values come when the blocks keep to their multiple; the bound keeps
      // a block that does not from writing past the array.
      if (tail_count_ < kLanes) tail_[static_cast<std::size_t>(tail_count_++)] = value;
    } else {
      serial_ = serial_seeded_ ? serial_ + value : value;
      serial_seeded_ = true;
    }
  }

  Eigen::Index size_;
  Eigen::Index packet_end_;  // after the last whole packet
  Eigen::Index pair_end_;    // after the last whole pair of packets
  Eigen::Index next_ = 0;    // global index of the next value to come
  Packet first_{};
  Packet second_{};
  Packet leftover_{};
  std::array<double, static_cast<std::size_t>(kLanes)> tail_{};
  Eigen::Index tail_count_ = 0;
  double serial_ = 0.0;
  bool serial_seeded_ = false;
};

#pragma GCC diagnostic pop

}  // namespace footfall::gait_internal
