#pragma once
// The utility array template. It behaves as the framework array it stood on
// (size, capacity, grow-by, element access), with its own growth rule in
// SetSize/SetAtGrow/Add: an append to an array without a grow-by reserves
// new size + max(size, 4) + 4 elements. Copy and InsertAt keep the
// framework rule (grow by an eighth, 4 to 1024). Elements are value types;
// added elements start as TYPE{} (zero points, zero numbers).
//
// A negative size or index is a caller error; the operations answer false
// (or -1) and leave the array unchanged.

#include <algorithm>
#include <utility>
#include <vector>

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class ZuArray {
public:
    ZuArray() = default;
    ZuArray(const ZuArray& o) { Copy(o); }
    ZuArray& operator=(const ZuArray& o)
    {
        if (this != &o) Copy(o);
        return *this;
    }
    ZuArray(ZuArray&&) noexcept = default;
    ZuArray& operator=(ZuArray&&) noexcept = default;
    virtual ~ZuArray() = default;

    int GetSize() const { return size_; }
    int GetCount() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }
    int GetUpperBound() const { return size_ - 1; }
    int GetCapacity() const { return static_cast<int>(buf_.size()); }
    int GetGrowBy() const { return growBy_; }

    bool SetSize(int newSize, int growBy = -1)
    {
        if (newSize < 0) return false;
        if (growBy >= 0) growBy_ = growBy;
        if (newSize == 0) {
            std::vector<TYPE>().swap(buf_);
            size_ = 0;
            return true;
        }
        if (buf_.empty()) {
            buf_.assign(std::max(growBy_, newSize), TYPE{});
        } else if (newSize > GetCapacity()) {
            const int cap = GetCapacity();
            const int step = growBy_ != 0 ? growBy_ : std::max(size_, 4) + (newSize - cap) + 4;
            Reallocate(std::max(cap + step, newSize));
        } else if (newSize > size_) {
            std::fill(buf_.begin() + size_, buf_.begin() + newSize, TYPE{});
        }
        size_ = newSize;
        return true;
    }

    void RemoveAll() { SetSize(0, -1); }
    void FreeExtra()
    {
        if (GetCapacity() != size_) Reallocate(size_);
    }

    const TYPE& GetAt(int i) const { return buf_[i]; }
    void SetAt(int i, ARG_TYPE v) { buf_[i] = v; }
    TYPE& ElementAt(int i) { return buf_[i]; }
    const TYPE& ElementAt(int i) const { return buf_[i]; }
    TYPE& operator[](int i) { return buf_[i]; }
    const TYPE& operator[](int i) const { return buf_[i]; }
    TYPE* GetData() { return buf_.empty() ? nullptr : buf_.data(); }
    const TYPE* GetData() const { return buf_.empty() ? nullptr : buf_.data(); }

    bool SetAtGrow(int i, ARG_TYPE v)
    {
        if (i < 0) return false;
        if (i >= size_) {
            TYPE copy = v;  // v may refer into the buffer about to move
            SetSize(i + 1, -1);
            buf_[i] = std::move(copy);
            return true;
        }
        buf_[i] = v;
        return true;
    }

    int Add(ARG_TYPE v)
    {
        const int i = size_;
        SetAtGrow(i, v);
        return i;
    }

    // Framework operations: framework growth rule.
    void Copy(const ZuArray& src)
    {
        if (this == &src) return;
        FrameworkSetSize(src.size_);
        std::copy(src.buf_.begin(), src.buf_.begin() + src.size_, buf_.begin());
    }

    int Append(const ZuArray& src)
    {
        const int old = size_;
        const int n = src.size_;
        std::vector<TYPE> tmp(src.buf_.begin(), src.buf_.begin() + n);
        FrameworkSetSize(old + n);
        std::copy(tmp.begin(), tmp.end(), buf_.begin() + old);
        return old;
    }

    bool InsertAt(int i, ARG_TYPE v, int count = 1)
    {
        if (i < 0 || count <= 0) return false;
        TYPE copy = v;
        if (i >= size_) {
            FrameworkSetSize(i + count);
        } else {
            const int old = size_;
            FrameworkSetSize(size_ + count);
            std::move_backward(buf_.begin() + i, buf_.begin() + old, buf_.begin() + old + count);
        }
        std::fill(buf_.begin() + i, buf_.begin() + i + count, copy);
        return true;
    }

    bool RemoveAt(int i, int count = 1)
    {
        if (i < 0 || count < 0 || i + count > size_) return false;
        std::move(buf_.begin() + i + count, buf_.begin() + size_, buf_.begin() + i);
        size_ -= count;
        return true;
    }

    // Reverses the order in place.
    void Reverse() { std::reverse(buf_.begin(), buf_.begin() + size_); }
    // Moves the first element to the end (nothing on an empty array).
    void RotateLeft()
    {
        if (size_ > 1) std::rotate(buf_.begin(), buf_.begin() + 1, buf_.begin() + size_);
    }

    TYPE* begin() { return GetData(); }
    TYPE* end() { return GetData() + size_; }
    const TYPE* begin() const { return GetData(); }
    const TYPE* end() const { return GetData() + size_; }

private:
    void Reallocate(int capacity)
    {
        std::vector<TYPE> n(capacity, TYPE{});
        std::move(buf_.begin(), buf_.begin() + std::min(size_, capacity), n.begin());
        buf_.swap(n);
    }

    void FrameworkSetSize(int newSize)
    {
        if (newSize == 0) {
            std::vector<TYPE>().swap(buf_);
            size_ = 0;
            return;
        }
        if (buf_.empty()) {
            buf_.assign(std::max(growBy_, newSize), TYPE{});
        } else if (newSize > GetCapacity()) {
            int step = growBy_;
            if (step == 0) step = std::min(1024, std::max(4, size_ / 8));
            Reallocate(std::max(GetCapacity() + step, newSize));
        } else if (newSize > size_) {
            std::fill(buf_.begin() + size_, buf_.begin() + newSize, TYPE{});
        }
        size_ = newSize;
    }

    std::vector<TYPE> buf_;
    int size_ = 0;
    int growBy_ = 0;
};
